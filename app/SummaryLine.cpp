#include "SummaryLine.h"

#include "BatchWords.h"
#include "FitText.h"
#include "QueueModel.h"
#include "platform/widgets/Paths.h"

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

void SummaryLine::show()
{
    const batch::CountText number = [](std::size_t count) { return batchwords::grouped(count).toStdString(); };
    const bool planned = m_queue->rowCount() > 0;
    const QString plan = planned ? platform::decoded(batch::summaryText(m_queue->plan(), number)) : QString();
    const QString text = m_result.isEmpty() ? plan : m_result;
    QString brief = m_brief;
    if (m_result.isEmpty() && planned)
        brief = platform::decoded(batch::summaryText(m_queue->plan(), number, true));
    const QFontMetrics metrics = m_label->fontMetrics();
    const QString shown = metrics.horizontalAdvance(text) > m_label->contentsRect().width() && !brief.isEmpty() ? brief : text;
    m_label->setText(elidedToFit(m_label, shown, Qt::ElideRight));
    m_label->setToolTip(m_result.isEmpty() || plan.isEmpty() ? text : m_result + QLatin1Char('\n') + plan);
}
