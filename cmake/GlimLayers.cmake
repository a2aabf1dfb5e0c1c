# The one table of folders and their layers. A target's folder (where its CMakeLists.txt stands) must belong to the
# target's layer: the longest matching folder below decides. Every folder directly under src/ is listed, so the
# folder a file sits in tells what it may include. glim_check_layers() enforces it and docs/target-graph.md shows it.
#   1 platform · 2 utilities, settings store · 3 services without widgets · 4 ui kit · 5 viewer framework
#   6 viewer families · 7 windows and dialogs · 8 coordinator and start-up · 9 programs
set(GLIM_FOLDER_LAYERS
  "src/platform=1"
  "src/utilities=2"
  "src/settings=2"
  "external=2"
  "remarks=2"
  "resources=2"
  "src/services=3"
  "src/explorers=3"
  "src/plugins=3"
  "src/syntax=3"
  "hookhelper/protocol=3"
  "hookhelper/responder=3"
  "src/uikit=4"
  "src/framework=5"
  "sdk=5"
  "src/viewers=6"
  "src/windows=7"
  "src/settingsdialog=7"
  "src/updater=7"
  "src/app=8"
  "glim=9"
  "glimviewer=9"
  "helper=9"
  "pdfhelper=9"
  "svghelper=9"
  "keygrab=9"
  "hookhelper=9"
  "setup=9")
