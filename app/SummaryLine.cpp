/*
 * Chooses and fits the text of a one-line label. A stored result goes before the plan, and the
 * plan's text is made anew from the queue at each show(). setResult() and clearResult() just
 * change what is stored, so the label follows at the next show().
 */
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
// of the other u/v base are left alone, where there are; |brief|, in fewer words.
QString planText(const batch::Plan& plan, bool brief)
{
    using batchwords::grouped;
    const batch::PlanCounts& counts = plan.counts;
    QString text = (brief ? QCoreApplication::translate("SummaryLine", "%1 to rename, %2 alone, %3")
                          : QCoreApplication::translate("SummaryLine", "%1 to rename, %2 left alone, %3"))
                       .arg(grouped(counts.rename), grouped(counts.leftAlone),
                            counts.conflicts == 1 ? QCoreApplication::translate("SummaryLine", "1 conflict")
                                                  : QCoreApplication::translate("SummaryLine", "%1 conflicts").arg(grouped(counts.conflicts)));
    // Files missing are named when there are some, while the three counts before them are given
    // even at zero.
    if (counts.unavailable > 0)
        text += QCoreApplication::translate("SummaryLine", ", %1 missing").arg(grouped(counts.unavailable));
    // Handed to otherFormSetsText() so that the numbers it writes are grouped like the others in
    // the line.
    const batch::CountText number = [](std::size_t count) { return grouped(count).toStdString(); };
    if (const std::string sets = batch::otherFormSetsText(plan, number, brief); !sets.empty())
        text += QStringLiteral("; ") + platform::decoded(sets);
    return text;
}

} // namespace

void SummaryLine::show()
{
    const bool planned = m_queue->rowCount() > 0;
    const QString plan = planned ? planText(m_queue->plan(), false) : QString();
    const QString text = m_result.isEmpty() ? plan : m_result;
    QString brief = m_brief;
    // Without a result the plan brings its own shorter form; with one, the brief given to
    // setResult() stands, even when empty.
    if (m_result.isEmpty() && planned)
        brief = planText(m_queue->plan(), true);
    const QFontMetrics metrics = m_label->fontMetrics();
    // The width is measured in the label's font at its present size. If there is no brief, the
    // full text is taken and elided below.
    const QString shown = metrics.horizontalAdvance(text) > m_label->contentsRect().width() && !brief.isEmpty() ? brief : text;
    m_label->setText(elidedToFit(m_label, shown, Qt::ElideRight));
    m_label->setToolTip(m_result.isEmpty() || plan.isEmpty() ? text : m_result + QLatin1Char('\n') + plan);
}
