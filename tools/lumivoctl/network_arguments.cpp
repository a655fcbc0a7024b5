/*
 * Checks MAC and IPv4 arguments by pattern and number, returning nullopt or false for anything
 * malformed instead of throwing.
 */
#include "network_arguments.h"

#include <QRegularExpression>
#include <QStringList>

namespace lumivoctl {

std::optional<QString> normalMac(const QString& text)
{
    // The backreference \1 forces one separator throughout, so "00:11-22:33:44:55" is rejected.
    static const QRegularExpression separated(
        QStringLiteral("^[0-9A-Fa-f]{2}([:-])[0-9A-Fa-f]{2}(\\1[0-9A-Fa-f]{2}){4}$"));
    static const QRegularExpression bare(QStringLiteral("^[0-9A-Fa-f]{12}$"));
    const QString trimmed = text.trimmed();
    QString digits;
    if (separated.match(trimmed).hasMatch())
        digits = QString(trimmed).remove(u':').remove(u'-');
    else if (bare.match(trimmed).hasMatch())
        digits = trimmed;
    else
        return std::nullopt;
    QStringList pairs;
    for (int i = 0; i < 12; i += 2)
        pairs << digits.mid(i, 2).toUpper();
    // "0a-1b-2c-3d-4e-5f" becomes "0A:1B:2C:3D:4E:5F".
    return pairs.join(u':');
}

bool isIpv4Address(const QString& text)
{
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        bool ok = false;
        const uint value = part.toUInt(&ok);
        // The size limit rejects padded parts like "0001"; "010" passes as 10.
        if (!ok || part.isEmpty() || part.size() > 3 || value > 255)
            return false;
    }
    return true;
}

bool isIpv4Cidr(const QString& text)
{
    const QString address = text.section(u'/', 0, 0);
    if (!isIpv4Address(address))
        return false;
    if (!text.contains(u'/'))
        return true;
    const QString prefix = text.section(u'/', 1);
    bool ok = false;
    const uint bits = prefix.toUInt(&ok);
    return ok && !prefix.isEmpty() && prefix.size() <= 2 && bits <= 32 && !prefix.contains(u'/');
}

} // namespace lumivoctl
