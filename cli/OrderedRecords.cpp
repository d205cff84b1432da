#include "cli/OrderedRecords.h"

namespace cli {

OrderedRecords::OrderedRecords(platform::Output& output, std::size_t parts) : m_output(output)
{
    m_parts.reserve(parts);
    for (std::size_t i = 0; i < parts; ++i)
        m_parts.push_back(std::make_unique<Part>());
    if (!m_parts.empty())
        m_parts.front()->direct = true;
}

void OrderedRecords::write(std::size_t part, std::string_view text)
{
    Part& at = *m_parts[part];
    const std::lock_guard lock(at.mutex);
    if (at.direct)
        m_output.write(text);
    else if (!m_output.failed())
        at.held.append(text);
}

void OrderedRecords::finish(std::size_t part)
{
    const std::lock_guard lock(m_advance);
    m_parts[part]->finished = true;
    advance();
}

void OrderedRecords::finishAll()
{
    const std::lock_guard lock(m_advance);
    for (const std::unique_ptr<Part>& part : m_parts)
        part->finished = true;
    advance();
}

void OrderedRecords::advance()
{
    // The current part hands over to the next once it is finished; the next one's held
    // records go out under its lock, so none of its new records can overtake them.
    while (m_current < m_parts.size() && m_parts[m_current]->finished) {
        if (++m_current == m_parts.size())
            break;
        Part& next = *m_parts[m_current];
        const std::lock_guard lock(next.mutex);
        m_output.write(next.held);
        std::string().swap(next.held);
        next.direct = true;
    }
}

} // namespace cli
