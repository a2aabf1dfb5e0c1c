# Builds the icon font "glimfont" from the SVG line icons in icons/glimfont.
# Run by fontforge's own Python: fontforge -quiet -lang=py -script build_glimfont.py <svg dir> <out.ttf>
# Each file is named "<code point in hex>-<name>.svg" and drawn on a 24 x 24 grid (the whole em). Strokes are
# expanded to outlines on import; elements inside <g id="cut"> are cut out of the rest of the glyph as holes.
import os
import sys
import tempfile
import xml.etree.ElementTree as ET

import fontforge

SVG_NS = "http://www.w3.org/2000/svg"
ET.register_namespace("", SVG_NS)


def split_svg(path, tmpdir):
    """Returns (main svg path, cut svg path or None) with the root's presentation attributes pushed down."""
    tree = ET.parse(path)
    root = tree.getroot()
    inherited = {k: v for k, v in root.attrib.items() if k in ("fill", "stroke", "stroke-width", "stroke-linecap",
                                                                 "stroke-linejoin")}

    def materialise(el, attrs):
        mine = dict(attrs)
        for k in inherited:
            if k in el.attrib:
                mine[k] = el.attrib[k]
        if el.tag.split("}")[-1] in ("path", "circle", "rect", "line", "polyline", "polygon", "ellipse"):
            for k, v in mine.items():
                el.set(k, v)
        for child in list(el):
            materialise(child, mine)

    materialise(root, inherited)
    cut = None
    for g in list(root):
        if g.tag.split("}")[-1] == "g" and g.get("id") == "cut":
            cut = g
            root.remove(g)
    base = os.path.join(tmpdir, "main.svg")
    tree.write(base)
    cut_path = None
    if cut is not None:
        cut_root = ET.Element(root.tag, dict(root.attrib))
        for child in cut:
            cut_root.append(child)
        cut_path = os.path.join(tmpdir, "cut.svg")
        ET.ElementTree(cut_root).write(cut_path)
    return base, cut_path


def main():
    src_dir, out_path = sys.argv[1], sys.argv[2]
    font = fontforge.font()
    font.encoding = "UnicodeFull"
    font.em = 1000
    font.ascent = 800
    font.descent = 200
    font.fontname = "glimfont"
    font.familyname = "glimfont"
    font.fullname = "glimfont"
    font.weight = "Regular"
    font.version = "1.0"
    font.copyright = "Glim icon font"
    font.os2_weight = 400
    font.hhea_ascent = 800
    font.hhea_ascent_add = False
    font.hhea_descent = -200
    font.hhea_descent_add = False
    font.os2_winascent = 800
    font.os2_winascent_add = False
    font.os2_windescent = 200
    font.os2_windescent_add = False
    font.os2_typoascent = 800
    font.os2_typoascent_add = False
    font.os2_typodescent = -200
    font.os2_typodescent_add = False
    font.os2_typolinegap = 0
    font.hhea_linegap = 0

    for cp, name in ((0x20, "space"), (0xA0, "uni00A0")):
        g = font.createChar(cp, name)
        g.width = 1000

    files = sorted(f for f in os.listdir(src_dir) if f.endswith(".svg"))
    with tempfile.TemporaryDirectory() as tmp:
        for f in files:
            cp = int(f.split("-", 1)[0], 16)
            g = font.createChar(cp, "uni%04X" % cp)
            base, cut_path = split_svg(os.path.join(src_dir, f), tmp)
            g.importOutlines(base, ("removeoverlap", "correctdir"))
            if cut_path:
                scratch = font.createChar(0xF8FF, "scratch")
                scratch.importOutlines(cut_path, ("removeoverlap", "correctdir"))
                # A reversed contour inside a filled one is a hole under the non-zero rule.
                outer = g.foreground[0].isClockwise() if len(g.foreground) else True
                layer = g.foreground
                for contour in scratch.foreground:
                    if contour.isClockwise() == outer:
                        contour.reverseDirection()
                    layer += contour
                g.foreground = layer
                font.removeGlyph(scratch)
                g.width = 1000
                g.round()
                continue
            g.width = 1000
            g.removeOverlap()
            g.correctDirection()
            g.round()
            g.simplify(0.5)
            g.round()
    empty = [f for f in files if not font[int(f.split("-", 1)[0], 16)].foreground]
    if empty:
        raise RuntimeError("glyphs without outline: " + ", ".join(empty))
    font.generate(out_path, flags=("opentype", "omit-instructions"))


try:
    main()
except Exception as error:  # fontforge's script runner would otherwise exit 0
    sys.stderr.write("build_glimfont: %s\n" % error)
    sys.exit(1)
