#include "BatchProgress.h"

#include <QCoreApplication>
#include <QProgressDialog>

namespace {

constexpr qint64 DelayBeforeDialogMs = 500;
constexpr qint64 UpdateIntervalMs = 50;

} // namespace

BatchProgress::BatchProgress(QWidget* parent) : m_parent(parent)
{
    m_running.start();
}

BatchProgress::~BatchProgress() = default;

bool BatchProgress::operator()(std::size_t done, std::size_t total)
{
    if (!m_dialog) {
        if (m_running.elapsed() < DelayBeforeDialogMs)
            return true;
        m_dialog = std::make_unique<QProgressDialog>(QStringLiteral("Renaming files…"), QStringLiteral("Cancel"), 0,
                                                     static_cast<int>(total), m_parent);
        m_dialog->setWindowModality(Qt::ApplicationModal);
        m_dialog->setMinimumDuration(0);
        m_dialog->setAutoReset(false);
        m_dialog->show();
    } else if (m_sinceUpdate.isValid() && m_sinceUpdate.elapsed() < UpdateIntervalMs) {
        return !m_dialog->wasCanceled();
    }
    m_sinceUpdate.start();
    m_dialog->setValue(static_cast<int>(done));
    QCoreApplication::processEvents();
    return !m_dialog->wasCanceled();
}
