#include <QApplication>

#include "orva.h"

int main(int argc, char *argv[])
{
    // The window draws nothing with OpenGL; setting up the platform's GL
    // integration would cost start-up time and memory for nothing. A value the
    // user has set is kept.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");

    QApplication a(argc, argv);
    orva w;
    if (w.portCount == 0)
        return 0;
    w.show();
    return a.exec();
}
