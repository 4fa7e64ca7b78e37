/*
 * Filters the command line into loadable paths and passes them to the window through a
 * PathHandoff.
 */
#include "app/launch.h"

#include "app/path_handoff.h"
#include "window/main_window.h"

#include <QUrl>

QStringList paths_to_open(const QStringList& arguments)
{
    QStringList paths;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        const QString path =
            argument.startsWith(QStringLiteral("file:")) ? QUrl(argument).toLocalFile() : argument;
        // A file: URL without a local path converts to an empty string and is dropped here.
        if (!path.isEmpty())
            paths.append(path);
    }
    return paths;
}

void show_main_window(gui::MainWindow& window, const QStringList& arguments, PathHandoff* handoff)
{
    // The window, as parent, deletes this fallback.
    if (!handoff)
        handoff = new PathHandoff(&window);
    window.show();
    handoff->deliver_to(window, paths_to_open(arguments));
}
