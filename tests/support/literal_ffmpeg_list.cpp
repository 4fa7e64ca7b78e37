/*
 * Edits a by-value copy of the engine's arguments, so the caller's list stays as it was. The list
 * has to contain "-i" and "-filter_complex", the anchors for the edits.
 */
#include "support/literal_ffmpeg_list.h"

namespace testing_support {

QStringList literal_ffmpeg_list(QStringList arguments)
{
    const qsizetype rate = arguments.indexOf(QStringLiteral("-framerate"));
    if (rate >= 0)
        arguments.remove(rate, 2);
    // Every reader chosen before the graph.
    const qsizetype graph = arguments.indexOf(QStringLiteral("-filter_complex"));
    // Backwards, so that a removal shifts only entries already checked.
    for (qsizetype at = graph - 1; at >= 0; --at) {
        if (arguments.at(at) == QLatin1String("-f"))
            arguments.remove(at, 2);
    }
    const qsizetype cover = arguments.indexOf(QStringLiteral("-i"));
    // Both go in at the same index, last one first, which gives "-loop 1 -i".
    arguments.insert(cover, QStringLiteral("1"));
    arguments.insert(cover, QStringLiteral("-loop"));
    const qsizetype graph_at = arguments.indexOf(QStringLiteral("-filter_complex")) + 1;
    arguments[graph_at].remove(QStringLiteral(",loop=loop=-1:size=1"));
    return arguments;
}

} // namespace testing_support
