// How fast the exercise texts load into the text box's document: a typical
// 5 KB text, a shipped one from its file, a hostile nest of a million groups,
// and one paragraph with n format changes (which must stay linear).
#include "rich_text.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <benchmark/benchmark.h>

namespace {

// Like the shipped texts: a heading, accented paragraphs with bold and
// italic words, and a bulleted list, repeated up to about 5 KB.
QByteArray typicalText()
{
    QByteArray rtf = R"({\rtf1\ansi\ansicpg1252\deff0\deflang1036{\fonttbl{\f0\fswiss\fcharset0 Arial;})"
                     R"({\f1\fnil\fcharset2 Symbol;}}{\colortbl ;\red0\green77\blue187;}\viewkind4\uc1)"
                     "\n";
    while (rtf.size() < 5000) {
        rtf += R"(\pard\sb120\sa60\cf1\b\fs28 Deux notes\~: La et R\'e9\cf0\b0\fs22\par)"
               "\n"
               R"(\pard\sa100 Le La (A) est la note sur laquelle s\'92accorde tout l\'92orchestre\~; le R\'e9 )"
               R"((D) sonne une quinte plus bas. R\'e9pondez avec les {\b boutons} A et D, ou avec les )"
               R"({\i touches} a et d.\par)"
               "\n"
               R"(\pard\fi-360\li720\sa60{\pntext\f1\'B7\tab}Jouez la note et \'e9coutez-la jusqu\'92au bout.\par)"
               "\n";
    }
    return rtf + "}";
}

void readTypicalText(benchmark::State& state)
{
    const QByteArray rtf = typicalText();
    QTextDocument document;
    for (auto _ : state)
        benchmark::DoNotOptimize(readRtf(rtf, document));
    state.SetBytesProcessed(state.iterations() * rtf.size());
}
BENCHMARK(readTypicalText)->Unit(benchmark::kMicrosecond);

void loadShippedText(benchmark::State& state)
{
    const QString fileName = QStringLiteral(DATA_FOLDER "intro.rtf");
    QTextDocument document;
    for (auto _ : state)
        loadRichText(fileName, document);
}
BENCHMARK(loadShippedText)->Unit(benchmark::kMicrosecond);

void refuseAMillionOpenGroups(benchmark::State& state)
{
    const QByteArray rtf = "{\\rtf1" + QByteArray(1'000'000, '{');
    QTextDocument document;
    for (auto _ : state)
        benchmark::DoNotOptimize(readRtf(rtf, document));
}
BENCHMARK(refuseAMillionOpenGroups)->Unit(benchmark::kMicrosecond);

void readFormatChangesInOneParagraph(benchmark::State& state)
{
    QByteArray rtf = "{\\rtf1 ";
    for (int64_t i = 0; i < state.range(0); ++i)
        rtf += i % 2 == 0 ? "\\b a" : "\\b0 b";
    rtf += '}';
    QTextDocument document;
    for (auto _ : state)
        benchmark::DoNotOptimize(readRtf(rtf, document));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(readFormatChangesInOneParagraph)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 16)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
