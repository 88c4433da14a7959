/*
 * Filters the messages given at construction by each new query; until the first one, the results
 * hold them all.
 */
#include "screens/list/search_session.h"

#include "controller/folder_queries.h"

SearchSession::SearchSession(MessageList messages, QString folderName, QObject *parent)
    : QObject(parent), m_search(std::move(messages)), m_folderName(std::move(folderName))
{
    m_results.setMessages(m_search.messages());
}

void SearchSession::setQuery(const QString &query)
{
    if (query == m_query) return;
    m_query = query;
    // Results change before the signal, so its handlers see the new matches.
    m_results.setMessages(m_search.filter(m_query));
    emit queryChanged();
}
