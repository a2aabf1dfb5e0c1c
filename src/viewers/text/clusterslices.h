#pragma once
// Long grapheme clusters are laid out in slices. The layout shapes each run of text it is handed as a whole, and a
// letter followed by many marks costs time in the square of their number there (a letter with 100,000 accents held
// the window for seconds). So a cluster longer than kLongestShapedCluster code units is handed over in slices of at
// most that many; the marks past a slice's end are drawn on their own, stacked where they would have been anyway.
// Ordinary text has no such cluster and is handed over as it is.

#include <QList>
#include <QString>
#include <QStringView>
#include <QTextLayout>

namespace glim_text {

constexpr qsizetype kLongestShapedCluster = 32;

struct ClusterSlice {
    qsizetype start = 0;
    qsizetype length = 0;
    bool first = false; // the first slice of its cluster
    friend bool operator==(const ClusterSlice&, const ClusterSlice&) = default;
};

// A cluster here is one of the text's grapheme clusters with every combining mark that follows it (the shaping
// stacks those on it even where the clusters end, as between Thai tone marks).
//
// The slices of every cluster of `text` longer than `longest` code units (at least 2), in order: each cluster
// wholly covered by slices of at most `longest` units, no slice ending between the halves of a surrogate pair. Empty
// for text without such a cluster, found without walking the clusters of text that has too few units that join one
// (ASCII, most other scripts).
QList<ClusterSlice> longClusterSlices(QStringView text, qsizetype longest = kLongestShapedCluster);

// Format ranges that make a layout shape `text` in those slices; they change nothing drawn and go before the
// layout's other ranges.
QList<QTextLayout::FormatRange> clusterSliceRanges(QStringView text);

// For a view that cannot take the slices (a plain label, a document whose lines wrap only between clusters, so
// that a long one is shaped whole at every paint): each long cluster of `text` cut to its first slice. True when
// something was cut; `text` is left alone (and not copied) otherwise.
bool cutLongClusters(QString& text);

} // namespace glim_text
