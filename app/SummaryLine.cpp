#include "SummaryLine.h"

#include "BatchWords.h"
#include "FitText.h"
#include "QueueModel.h"
#include "platform/widgets/Paths.h"

#include <QCoreApplication>
#include <QLabel>

void SummaryLine::setResult(const QString& text, const QString& brief)
{
    m_result = text;
    m_brief = brief;
}

void SummaryLine::clearResult()
{
    m_result.clear();
    m_brief.clear();
}

namespace {

// "24 to rename, 3 left alone, 1 conflict", in the user's language, followed by why sets
// of the other u/v base are left alone, where there are; in fewer words for a narrower
// line, and narrower still, what to do alone before the counts, so that a cut keeps it.
QString planText(const batch::Plan& plan, batch::SetsWording wording)
{
    const bool brief = wording != batch::SetsWording::Whole;
    using batchwords::grouped;
    const batch::PlanCounts& counts = plan.counts;
    QString text = (brief ? QCoreApplication::translate("SummaryLine", "%1 to rename, %2 alone, %3")
                          : QCoreApplication::translate("SummaryLine", "%1 to rename, %2 left alone, %3"))
                       .arg(grouped(counts.rename), grouped(counts.leftAlone),
                            counts.conflicts == 1 ? QCoreApplication::translate("SummaryLine", "1 conflict")
                                                  : QCoreApplication::translate("SummaryLine", "%1 conflicts").arg(grouped(counts.conflicts)));
    if (counts.unavailable > 0)
        text += counts.unavailable == 1 ? QCoreApplication::translate("SummaryLine", ", 1 missing")
                                        : QCoreApplication::translate("SummaryLine", ", %1 missing").arg(grouped(counts.unavailable));
    const batch::Words sets = batch::otherFormSetsWords(plan, wording);
    if (sets.empty())
        return text;
    if (wording == batch::SetsWording::AdviceAlone)
        return batchwords::worded(sets) + QStringLiteral("; ") + text;
    return text + QStringLiteral("; ") + batchwords::worded(sets);
}

} // namespace

void SummaryLine::show()
{
    const bool planned = m_queue->rowCount() > 0;
    const QString plan = planned ? planText(m_queue->plan(), batch::SetsWording::Whole) : QString();
    const QString text = m_result.isEmpty() ? plan : m_result;
    // The whole text where it fits, else fewer words: what to do comes first, then alone.
    QStringList wordings{text};
    if (!m_result.isEmpty())
        wordings += m_brief;
    else if (planned)
        wordings += {planText(m_queue->plan(), batch::SetsWording::Brief), planText(m_queue->plan(), batch::SetsWording::AdviceAlone)};
    wordings.removeAll(QString());
    const QFontMetrics metrics = m_label->fontMetrics();
    QString shown = wordings.isEmpty() ? QString() : wordings.back();
    for (const QString& wording : wordings) {
        if (metrics.horizontalAdvance(wording) <= m_label->contentsRect().width()) {
            shown = wording;
            break;
        }
    }
    m_label->setText(elidedToFit(m_label, shown, Qt::ElideRight));
    m_label->setToolTip(m_result.isEmpty() || plan.isEmpty() ? text : m_result + QLatin1Char('\n') + plan);
}
