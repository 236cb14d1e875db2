// Compiled with the include folders of the Qt-free library only; the include
// below must fail.
#include <QtCore/QString>
