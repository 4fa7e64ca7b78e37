#include "app/launch.h"

#include "app/single_instance.h"
#include "window/main_window.h"

#include <QUrl>

QStringList paths_to_open(const QStringList& arguments)
{
    QStringList paths;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        const QString path =
            argument.startsWith(QStringLiteral("file:")) ? QUrl(argument).toLocalFile() : argument;
        if (!path.isEmpty())
            paths.append(path);
    }
    return paths;
}

void show_main_window(gui::MainWindow& window, const QStringList& arguments)
{
    accept_paths_from_other_instances(window);
    window.show();
    const QStringList paths = paths_to_open(arguments);
    if (!paths.isEmpty())
        window.apply_dropped_paths(paths);
}
