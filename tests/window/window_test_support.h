#pragma once

// Helpers for the window tests: an isolated environment, and answering the window's modal
// boxes and dialogs from the test while the code under test waits in exec().

#include "support/test_environment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace window_testing {

// Gives this test process its own temporary folder (so the default work area is private) and
// its own settings folder (so the user's real settings are never read or written).
// Call first thing in initTestCase(), before any engine function runs.
inline QString isolate_test_environment()
{
    static QTemporaryDir root(QDir::tempPath() + QStringLiteral("/kovalin-window-test-XXXXXX"));
    QDir(root.path()).mkpath(QStringLiteral("tmp"));
    QDir(root.path()).mkpath(QStringLiteral("config"));
    testing_support::use_temporary_folder(root.filePath(QStringLiteral("tmp")));
    qunsetenv("XDG_RUNTIME_DIR"); // a desktop session's runtime folder is shared by every test
    testing_support::use_test_font();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.filePath(QStringLiteral("config"))));
    QStandardPaths::setTestModeEnabled(true);
    // Test mode alone would send QSettings to one ~/.qttest folder shared by every test process.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       root.filePath(QStringLiteral("config")));
    return root.path();
}

// Log files end their lines with the system's line end.
#ifdef Q_OS_WIN
inline const QString LOG_LINE_END = QStringLiteral("\r\n");
#else
inline const QString LOG_LINE_END = QStringLiteral("\n");
#endif

// What a modal box showed.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString class_name;
};

// Answers modal widgets in order. Each answer is a function that gets the active modal widget
// and closes it (for example by clicking a button). Install before triggering the code that
// opens the boxes; every box seen is recorded.
class ModalAnswerer : public QObject {
public:
    using Answer = std::function<void(QWidget*)>;

    ModalAnswerer()
    {
        connect(&timer_, &QTimer::timeout, this, &ModalAnswerer::poll);
        timer_.start(20);
    }

    void add(Answer answer) { answers_.push_back(std::move(answer)); }

    // Clicks the standard button of the next message box.
    void click(QMessageBox::StandardButton button)
    {
        add([button](QWidget* widget) {
            if (auto* box = qobject_cast<QMessageBox*>(widget)) {
                if (QAbstractButton* b = box->button(button)) {
                    b->click();
                    return;
                }
            }
            if (auto* dialog = qobject_cast<QDialog*>(widget))
                dialog->reject();
        });
    }

    // Clicks the button of the next message box whose text is the given one.
    void click_text(const QString& text)
    {
        add([text](QWidget* widget) {
            if (auto* box = qobject_cast<QMessageBox*>(widget)) {
                for (QAbstractButton* b : box->buttons()) {
                    if (b->text() == text) {
                        b->click();
                        return;
                    }
                }
            }
            if (auto* dialog = qobject_cast<QDialog*>(widget))
                dialog->reject();
        });
    }

    // Presses Escape on the next modal widget.
    void escape()
    {
        add([](QWidget* widget) { QTest::keyClick(widget, Qt::Key_Escape); });
    }

    const std::vector<SeenBox>& seen() const { return seen_; }
    int pending() const { return static_cast<int>(answers_.size()); }

    // Processes events until every queued answer was used or the time is up.
    bool wait_until_answered(int timeout_ms = 30000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!answers_.empty() && clock.elapsed() < timeout_ms)
            QTest::qWait(10);
        return answers_.empty();
    }

private:
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == last_ || answers_.empty())
            return;
        if (!modal->isVisible())
            return;
        last_ = modal;
        SeenBox record;
        record.title = modal->windowTitle();
        record.class_name = QString::fromLatin1(modal->metaObject()->className());
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            record.text = box->text();
            record.icon = box->icon();
        }
        seen_.push_back(record);
        Answer answer = std::move(answers_.front());
        answers_.pop_front();
        answer(modal);
    }

    QTimer timer_;
    std::deque<Answer> answers_;
    std::vector<SeenBox> seen_;
    QPointer<QWidget> last_;
};

// Processes events until the predicate holds or the time is up.
inline bool wait_for(const std::function<bool()>& predicate, int timeout_ms = 60000)
{
    QElapsedTimer clock;
    clock.start();
    while (!predicate()) {
        if (clock.elapsed() > timeout_ms)
            return false;
        QTest::qWait(10);
    }
    return true;
}

} // namespace window_testing
