/*
 * Shows a batch's progress and passes on the user's Cancel. The batch calls the object after its
 * steps; early calls only look at the clock, the first late enough makes the dialog, and later
 * ones redraw it or just ask whether Cancel was pressed.
 */
#include "BatchProgress.h"

#include "platform/widgets/ErrorBox.h"

#include <QCoreApplication>
#include <QLocale>
#include <QProgressDialog>

namespace {

constexpr qint64 DelayBeforeDialogMs = 500;

} // namespace

BatchProgress::BatchProgress(QWidget* parent, QString what) : m_parent(parent), m_what(std::move(what))
{
    // The delay counts from here, so the object is to be made right before the batch starts.
    m_running.start();
}

BatchProgress::~BatchProgress() = default;

bool BatchProgress::operator()(std::size_t done, std::size_t total)
{
    // The last step skips the redraw limit, so that an open dialog ends on the full count.
    const bool last = done >= total;
    if (!m_dialog) {
        if (m_running.elapsed() < DelayBeforeDialogMs)
            return true;
        m_dialog = std::make_unique<QProgressDialog>(m_what, QCoreApplication::translate("BatchProgress", "Cancel"), 0, static_cast<int>(total), m_parent);
        m_dialog->setWindowTitle(platform::applicationTitle());
        m_dialog->setWindowModality(Qt::ApplicationModal);
        m_dialog->setMinimumDuration(0);
        // Otherwise the dialog would reset and close itself on reaching the total, while this
        // object still uses it.
        m_dialog->setAutoReset(false);
        m_dialog->setAutoClose(false);
        m_dialog->show();
    } else if (!last && m_sinceUpdate.isValid() && m_sinceUpdate.elapsed() < RedrawIntervalMs) {
        // Between updates the dialog is not redrawn, but Cancel is still seen at once.
        return !m_dialog->wasCanceled();
    }
    m_sinceUpdate.start();
    const QLocale locale;
    m_dialog->setLabelText(QCoreApplication::translate("BatchProgress", "%1\n%2 of %3")
                               .arg(m_what, locale.toString(static_cast<qulonglong>(done)),
                                    locale.toString(static_cast<qulonglong>(total))));
    m_dialog->setValue(static_cast<int>(done));
    QCoreApplication::processEvents();
    return !m_dialog->wasCanceled();
}
