/*
 * Turns a decoder's CV image into the text the windows show: article number, serial, production
 * time and loco name.
 */
#include "update/DecoderInfo.h"

#include "platform/TextFile.h"
#include "platform/VbText.h"

#include <QDateTime>
#include <QTimeZone>

namespace decoderinfo {

std::optional<int> article_number(int cv8, int cv261, int cv262, int cv263, int cv264) {
    // Example: Brasselhof with CV264=1, CV263=23 and CV262=45 gives 10000+2300+45 = 12345; Velk
    // with CV261=1, CV262=2 and CV263=30 gives 1000+20+3 = 1023.
    if (cv8 == MakerBrasselhof) return cv264 * 10000 + cv263 * 100 + cv262;
    if (cv8 == MakerVelk) return cv261 * 1000 + cv262 * 10 + cv263 / 10;
    return std::nullopt;
}

QString article_text(const BlockArray& cv) {
    const auto number = article_number(cv[8], cv[261], cv[262], cv[263], cv[264]);
    if (!number) return QString();
    const QString maker = cv[8] == MakerBrasselhof ? QStringLiteral("Brasselhof") : QStringLiteral("Velk");
    return maker + QStringLiteral("  ") + QString::number(*number);
}

QString serial_text(const BlockArray& cv) {
    return plat::hex_pad2(cv[268]) + plat::hex_pad2(cv[267]) + plat::hex_pad2(cv[266]) + plat::hex_pad2(cv[265]);
}

QString production_date_text(const BlockArray& cv) {
    qint64 t = 0;
    // CV272 is the most significant byte, so with CV270=1 and the other three 0 the result is 256
    // seconds; any entry outside 0..255 stops at once with "".
    for (int n = 272; n >= 269; --n) {
        if (cv[n] < 0 || cv[n] > 255) return QString();
        t = t * 256 + cv[n];
    }
    return production_time_text(t);
}

QString production_time_text(qint64 seconds) {
    // Counted without time zone or daylight saving: the decoder stores plain seconds.
    const QDateTime base(QDate(2000, 1, 1), QTime(0, 0), QTimeZone::utc());
    return plat::DateTimeText(base.addSecs(seconds));
}

QString loco_name(const BlockArray& lokName) {
    QByteArray bytes;
    // Only the low byte of each entry counts, and reading stops at the first 0 or after entry 20,
    // whichever comes first.
    for (int i = 5; i <= 20 && lokName[i] != 0; ++i) bytes += static_cast<char>(lokName[i] & 0xFF);
    return plat::DecodeCp1252(bytes);
}

}  // namespace decoderinfo
