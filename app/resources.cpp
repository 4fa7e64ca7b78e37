/*
 * Joins a resource name to the engine's base directory, without checking existence.
 */
#include "app/resources.h"

#include "engine/app_paths.h"

#include <QDir>

QString resource_path(const QString& relative_path)
{
    return QDir(converter::base_dir()).filePath(relative_path);
}
