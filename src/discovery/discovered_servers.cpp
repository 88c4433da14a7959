/*
 * Builds the Portuguese sentence that names the looked-up domain and both hosts.
 */
#include "discovery/discovered_servers.h"

QString DiscoveredServers::summary() const
{
    return QStringLiteral("Servidores encontrados para ") + domain + QStringLiteral(": ") + settings.incomingHost +
           QStringLiteral(" e ") + settings.smtpHost;
}
