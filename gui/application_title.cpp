/*
 * Makes a title from a program path: "/opt/MM1SIM.exe" gives "Mm1sim".
 */
#include "gui/application_title.hpp"

#include <QFileInfo>

namespace mm1sim {

QString ApplicationTitle(const QString& programPath)
{
    const QString name = QFileInfo(programPath).fileName().section(u'.', 0, 0);
    return name.left(1) + name.mid(1).toLower();
}

} // namespace mm1sim
