/*
 * Makes a title from a path: /opt/MYAPP.v2.exe gives Myapp.
 */
#include "app/application_title.hpp"

#include <QFileInfo>

QString ApplicationTitle(const QString& programPath)
{
    const QString name = QFileInfo(programPath).fileName().section(u'.', 0, 0);
    return name.left(1) + name.mid(1).toLower();
}
