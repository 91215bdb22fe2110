/*
 * Builds the handler a save runs while another program holds a lock: it calls tryAgain every 50 ms
 * and returns true once a call succeeds, or false when the user cancels. For the first half second
 * it spins a nested event loop that skips user input and socket notifiers, so a quick release
 * passes with no window. After that it shows an application-modal dialog with the text and Cancel,
 * and keeps trying in a normal loop until success or Cancel ends it.
 */
#include "platform/qt/lock_wait_window.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/qt/frames.h"
#include "platform/qt/qt_message.h"
#include "platform/qt/std_ids.h"
#include "platform/qt/strings.h"
#include "platform/qt/winapp.h"

namespace kv {

namespace {
constexpr int kShowAfterMs = 500;
constexpr int kTryEveryMs = 50;
}  // namespace

LockWaitHandler QtLockWaitHandler() {
    return [](const std::wstring& text, const std::function<bool()>& tryAgain) {
        QWidget* owner = QApplication::activeWindow();
        if (!owner && AfxGetMainWnd() && AfxGetMainWnd()->isVisible()) owner = AfxGetMainWnd();
        QDialog window(owner);
        window.setObjectName(QStringLiteral("LockWaitWindow"));
        window.setWindowTitle(QString::fromStdWString(LoadStringW(AFX_IDS_APP_TITLE)));
        window.setWindowModality(Qt::ApplicationModal);
        auto* label = new QLabel(QString::fromStdWString(text), &window);
        label->setTextFormat(Qt::PlainText);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, &window);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &window, &QDialog::reject);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(label);
        layout->addWidget(buttons);

        bool settled = false;
        QEventLoop loop;
        QTimer tries;
        tries.setInterval(kTryEveryMs);
        QObject::connect(&tries, &QTimer::timeout, &loop, [&] {
            // The settled flag stops a timeout already queued after success from calling tryAgain
            // again.
            if (settled || !tryAgain()) return;
            settled = true;
            loop.quit();
        });
        QObject::connect(&window, &QDialog::rejected, &loop, &QEventLoop::quit);
        tries.start();
        QTimer::singleShot(kShowAfterMs, &loop, &QEventLoop::quit);
        // Nothing else may start meanwhile: neither the user's input nor a
        // request of the shell's to open a file, which is read from a socket.
        loop.exec(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
        if (settled) return true;
        // The busy cursor turns back into the arrow while the window asks the user something, and
        // returns when the handler does.
        const ArrowDuringWait arrow;
        window.show();
        loop.exec();
        tries.stop();
        window.hide();
        // False here means Cancel ended the loop before a try succeeded.
        return settled;
    };
}

}  // namespace kv
