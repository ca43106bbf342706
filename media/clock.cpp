#include "clock.h"

#include <QList>

#include <utility>

namespace {

// One element of a Qt time format: a field as written ("hh", "ss", "AP",
// "t") or literal text.
struct FormatPiece {
    bool literal = false;
    QString text;
};

bool isField(const FormatPiece& piece, char letter)
{
    return !piece.literal && piece.text.front().toLower() == QLatin1Char(letter);
}

bool isHour(const FormatPiece& piece)
{
    return isField(piece, 'h');
}

// Quoted text follows Qt's rules: '' is a quote, inside or outside quotes.
QString readQuoted(const QString& format, qsizetype& i)
{
    ++i;
    if (i < format.size() && format[i] == QLatin1Char('\'')) {
        ++i;
        return QStringLiteral("'");
    }
    QString text;
    while (i < format.size()) {
        if (format[i] != QLatin1Char('\'')) {
            text += format[i++];
        } else if (i + 1 < format.size() && format[i + 1] == QLatin1Char('\'')) {
            text += QLatin1Char('\'');
            i += 2;
        } else {
            ++i;
            break;
        }
    }
    return text;
}

QList<FormatPiece> splitFormat(const QString& format)
{
    QList<FormatPiece> pieces;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == QLatin1Char('\'')) {
            pieces.append({true, readQuoted(format, i)});
        } else if (QStringLiteral("hHmszt").contains(c)) {
            qsizetype end = i;
            while (end < format.size() && format[end] == c)
                ++end;
            pieces.append({false, format.mid(i, end - i)});
            i = end;
        } else if (c.toLower() == QLatin1Char('a')) {
            const bool twoLetters = i + 1 < format.size() && format[i + 1].toLower() == QLatin1Char('p');
            pieces.append({false, format.mid(i, twoLetters ? 2 : 1)});
            i += twoLetters ? 2 : 1;
        } else {
            pieces.append({true, QString(c)});
            ++i;
        }
    }
    return pieces;
}

// Literal text goes in quotes as one run, so that neighbouring quoted runs
// cannot fuse into an escaped quote; a quote opening the run is written
// outside, as Qt reads '' there.
QString quotedLiteral(const QString& text)
{
    qsizetype start = 0;
    QString quoted;
    while (start < text.size() && text[start] == QLatin1Char('\'')) {
        quoted += QStringLiteral("''");
        ++start;
    }
    if (start < text.size())
        quoted +=
            QLatin1Char('\'') + text.mid(start).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    return quoted;
}

QString joinFormat(const QList<FormatPiece>& pieces)
{
    QString format;
    QString literal;
    for (const FormatPiece& piece : pieces) {
        if (piece.literal) {
            literal += piece.text;
            continue;
        }
        format += quotedLiteral(literal) + piece.text;
        literal.clear();
    }
    return format + quotedLiteral(literal);
}

// The locale's long format, reworked so the text ends with the seconds: the
// draw reads its last two characters. The time zone goes, anything after the
// seconds goes, and a designator written after the hour moves before it.
QString clockFormat(const QString& longFormat)
{
    QList<FormatPiece> pieces;
    QString movedDesignator;
    bool hourSeen = false;
    for (const FormatPiece& piece : splitFormat(longFormat)) {
        if (isField(piece, 't'))
            continue;
        if (isField(piece, 'a') && hourSeen) {
            movedDesignator = piece.text;
            continue;
        }
        hourSeen = hourSeen || isHour(piece);
        pieces.append(piece);
    }

    qsizetype seconds = pieces.size();
    while (seconds > 0 && !isField(pieces[seconds - 1], 's'))
        --seconds;
    if (seconds > 0) {
        pieces.resize(seconds);
        pieces.back().text = QStringLiteral("ss");
    } else {
        while (!pieces.isEmpty() && pieces.back().literal)
            pieces.removeLast();
        pieces.append({true, QStringLiteral(":")});
        pieces.append({false, QStringLiteral("ss")});
    }

    if (!movedDesignator.isEmpty()) {
        qsizetype hour = 0;
        while (!isHour(pieces[hour]))
            ++hour;
        pieces.insert(hour, {true, QStringLiteral(" ")});
        pieces.insert(hour, {false, movedDesignator});
    }
    return joinFormat(pieces);
}

// The draw's tables are indexed by the digits 0 to 9, so a locale's own digits
// are written as those.
QString withLatinDigits(const QString& text)
{
    QList<uint> codePoints = text.toUcs4();
    for (uint& codePoint : codePoints) {
        if (QChar::isDigit(char32_t{codePoint}))
            codePoint = '0' + static_cast<uint>(QChar::digitValue(char32_t{codePoint}));
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()), codePoints.size());
}

}  // namespace

QString clockText(const QLocale& locale, const QTime& time)
{
    // A zone written first leaves a space in front.
    const QString text = locale.toString(time, clockFormat(locale.timeFormat(QLocale::LongFormat)));
    return withLatinDigits(text.trimmed());
}

QString clockText()
{
    return clockText(QLocale::system(), QTime::currentTime());
}

ClockSource systemClock()
{
    return [] { return clockText().toStdString(); };
}

namespace {

// The text of the second after `text`'s: its seconds digits moved on by one,
// 59 wrapping to 00. A units digit after something else than a tens digit
// wraps on its own; a text that does not end in a digit stays as it is.
ClockText nextSecond(ClockText text)
{
    if (text.empty() || text.back() < '0' || text.back() > '9')
        return text;
    char& units = text.back();
    if (units < '9') {
        ++units;
        return text;
    }
    units = '0';
    if (text.size() >= 2) {
        char& tens = text[text.size() - 2];
        if (tens >= '0' && tens < '5')
            ++tens;
        else if (tens == '5')
            tens = '0';
    }
    return text;
}

}  // namespace

ClockSource clockRunningOn(ClockText reading)
{
    return [next = std::move(reading), again = true]() mutable {
        if (again) {
            again = false;
            return next;
        }
        next = nextSecond(std::move(next));
        return next;
    };
}
