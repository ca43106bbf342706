#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

// Every target runs under an offscreen QGuiApplication, as the windows do,
// started by LLVMFuzzerInitialize (fuzz_support.cpp).

// A path named `name` in a private folder that lives as long as the process:
// the readers under test take file names.
QString scratchPath(const QString& name);

// Replaces the content of the file with the input's bytes.
void writeInput(const QString& fileName, const std::uint8_t* data, std::size_t size);

// Qt, libjpeg and libsndfile are not instrumented, so libFuzzer cannot see
// which of their paths an input takes. Each distinct outcome noted here (a
// picture format, an error number...) counts for it as new coverage.
void noteOutcome(std::size_t outcome);
