// A program that holds a serial port in a static object and returns from
// main() with the port still open, as an application may. The test runs it
// to see another process refused while it holds the port, and the port,
// its lock file and its exclusive mode released when it exits.
//
// Usage: serialholder global|local-static DEVICE LOCKFOLDER
// Prints "open" once the port is open, then waits for a line or the end of
// standard input and returns from main().

#include "serial.h"
#include "serialtesthooks_p.h"

#include <QtCore/qcoreapplication.h>

#include <cstdio>
#include <cstring>

namespace {

// Constructed before main() runs, so destroyed after everything that is
// created later, the library's own statics included.
Serial globalPort;

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4)
        return 2;
    QCoreApplication app(argc, argv);
    SerialPortPosix::testHooks().lockDirectory = argv[3];

    Serial *port = &globalPort;
    if (std::strcmp(argv[1], "local-static") == 0) {
        static Serial localPort;
        port = &localPort;
    } else if (std::strcmp(argv[1], "global") != 0) {
        return 2;
    }

    port->setFileName(QString::fromLocal8Bit(argv[2]));
    if (!port->open()) {
        std::fprintf(stderr, "%s\n", qPrintable(port->errorString()));
        return 3;
    }
    if (!port->setSettings(9600, 8, Serial::NoParity, Serial::OneStop)
        || !port->setTimeouts(0, 100, 100))
        return 4;
    std::printf("open\n");
    std::fflush(stdout);

    char line[16];
    (void)std::fgets(line, sizeof line, stdin);
    return 0;
}
