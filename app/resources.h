#pragma once

#include <QString>

// The resource directory holds assets/ and the log folder; it is the application directory.
QString resource_path(const QString& relative_path);
