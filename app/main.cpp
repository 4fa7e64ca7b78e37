/*
 * Runs startup in a fixed order: information options, the single-instance check, then
 * QApplication, splash, main window and event loop. Either of the first two steps can end the
 * process before a Qt application object exists. Paths from later starts collect in the handoff
 * until the delayed callback shows the window and connects the two.
 */
#include "app/information_options.h"
#include "app/launch.h"
#include "app/path_handoff.h"
#include "app/resources.h"
#include "app/single_instance.h"
#include "app/splash.h"
#include "app/termination_signals.h"
#include "window/main_window.h"

#include <QApplication>
#include <QIcon>
#include <QSessionManager>
#include <QSplashScreen>
#include <QTimer>

#include <memory>

namespace {

constexpr int SPLASH_DELAY_MS = 3000;
constexpr int CENTER_DELAY_MS = 200;

} // namespace

int main(int argc, char* argv[])
{
    if (const std::optional<int> answered = answer_information_options(argc, argv))
        return *answered;
    if (!acquire_single_instance())
        return 0;

    QApplication app(argc, argv);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &release_single_instance);
    // Paths that later starts hand over wait here until the window is shown.
    PathHandoff handoff;
    receive_paths_from_other_instances(handoff);
    QApplication::setWindowIcon(QIcon(resource_path(QStringLiteral("assets/Kovalin_Official.ico"))));
    QApplication::setApplicationName(QStringLiteral("Kovalin"));

    std::unique_ptr<QSplashScreen> splash(create_splash_screen());
    splash->show();
    // Gives the splash a chance to paint now, since no events are handled while the window is
    // being constructed.
    QApplication::processEvents();

    gui::MainWindow window;
    TerminationSignals termination_signals;
    QObject::connect(&termination_signals, &TerminationSignals::received, &window,
                     &gui::MainWindow::shut_down_on_signal);
    // Logoff, shutdown, a restart for updates: the system waits for this before it goes on.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager&) { window.end_session(); });

    // The callback runs inside exec(), while main's locals are still alive, so it may capture them
    // by reference.
    QTimer::singleShot(SPLASH_DELAY_MS, &window, [&window, &splash, &handoff] {
        show_main_window(window, QCoreApplication::arguments(), &handoff);
        splash->finish(&window);
        QTimer::singleShot(CENTER_DELAY_MS, &window, [&window] { window.center_on_screen(); });
    });

    return app.exec();
}
