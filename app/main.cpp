// The GUI program: creates the main window and runs until it closes.
//   quorvis [--port PATH]   PATH is added to the port list and selected.

#include <QApplication>
#include <QString>
#include <QStringList>

#include <cstdio>

#include "operations/TMasterThreadUnit.h"
#include "platform/Paths.h"
#include "shell/ui/Unit1.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvis_eng"));

    TForm1Options options;
    const QStringList args = QApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--port") && i + 1 < args.size()) {
            options.preselectPort = args[++i];
        } else if (args[i].startsWith(QLatin1String("--port="))) {
            options.preselectPort = args[i].mid(7);
        } else {
            std::fprintf(stderr, "usage: quorvis [--port PATH]\n");
            return 2;
        }
    }
    // Settings live beside the executable.
    options.settingsFolder = QString::fromStdString(platform::ExecutableDir());
    if (options.settingsFolder.isEmpty()) options.settingsFolder = QApplication::applicationDirPath();

    // The engine outlives the window, which disconnects the port when it closes.
    TOperationEngine engine(options.settingsFolder);
    options.engine = &engine;
    TForm1 form(options);
    form.show();
    return QApplication::exec();
}
