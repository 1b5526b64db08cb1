/*
 * Shows settings-store problems in a warning box over the window. The constructor registers a
 * notifier that queues ShowPending onto the window's thread, and it also queues one call at once
 * for the problems already met. ShowPending takes the pending problems and joins their
 * descriptions into one box. The destructor clears the notifier.
 */
#include "app/store_problem_notice.h"

#include "platform/store_problems.h"

#include <QMessageBox>
#include <QStringList>
#include <QWidget>

namespace registry = platform::registry;

namespace {

void ShowPending(QWidget& window) {
    QStringList texts;
    for (const auto& problem : registry::TakeStoreProblems())
        texts << QString::fromStdString(registry::DescribeStoreProblem(problem));
    // A queued call that finds nothing left to take shows no box.
    if (!texts.isEmpty())
        QMessageBox::warning(&window, u"Error"_qs, texts.join(u"\n\n"_qs));
}

} // namespace

StoreProblemNotice::StoreProblemNotice(QWidget& window) {
    // Problems are met on any thread; the box waits for the window's event loop.
    const auto showLater = [&window] {
        QMetaObject::invokeMethod(
            &window, [&window] { ShowPending(window); }, Qt::QueuedConnection);
    };
    registry::SetStoreProblemNotifier(showLater);
    showLater();
}

StoreProblemNotice::~StoreProblemNotice() {
    registry::SetStoreProblemNotifier({});
}
