// Factorial analysis of variance of a complete k-factor table with one value
// per cell, by contrasts computed factor by factor.
#include <climits>
#include <cstring>

#include "statres/zel_stat_alloc.h"
#include "statres/zel_stat_numerics.h"

namespace {

constexpr int cvMaxFactors = 6;
constexpr int cvNameSlot = 12;

}  // namespace

extern "C" {

int zelStatFactorialAnova(const double* cells, int k, const int* levels, char* names,
                          int* degreesOfFreedom, double* sumsOfSquares, double* mean,
                          double* correction) {
    if (k < 1 || k > cvMaxFactors) return 1;
    long cellCount = 1;
    long workSize = 1;
    long stride[cvMaxFactors + 1];  // of factor i in the work table (sizes levels + 1)
    int maxLevels = 0;
    for (int i = 1; i <= k; ++i) {
        if (levels[i] < 1) return 1;
        cellCount *= levels[i];
        if (cellCount > INT_MAX) return 1;
        stride[i] = workSize;
        workSize *= levels[i] + 1L;
        if (levels[i] > maxLevels) maxLevels = levels[i];
    }
    // Along each factor the work table holds the sum, then one deviation
    // levels * value - sum per level.
    double* work = static_cast<double*>(zelStatCalloc(workSize, sizeof(double)));
    double* line = static_cast<double*>(zelStatCalloc(maxLevels + 1L, sizeof(double)));
    if (work == nullptr || line == nullptr) {
        zelStatFree(work);
        zelStatFree(line);
        return 7219;
    }
    // Cells go to the deviation slots 1..levels, to be moved to their place
    // factor by factor.
    for (long c = 0; c < cellCount; ++c) {
        long position = 0;
        long rest = c;
        for (int i = 1; i <= k; ++i) {
            position += (rest % levels[i] + 1) * stride[i];
            rest /= levels[i];
        }
        work[position] = cells[c];
    }
    for (int f = 1; f <= k; ++f) {
        const int count = levels[f];
        for (long start = 0; start < workSize; ++start) {
            // Lines along f begin where f's index is 0.
            if ((start / stride[f]) % (count + 1) != 0) continue;
            double sum = 0.0;
            for (int l = 1; l <= count; ++l) sum += line[l] = work[start + l * stride[f]];
            work[start] = sum;
            for (int l = 1; l <= count; ++l) work[start + l * stride[f]] = count * line[l] - sum;
        }
    }
    const int effects = (1 << k) - 1;
    for (int e = 0; e <= effects + 1; ++e) sumsOfSquares[e] = 0.0;
    // Positions whose index is non-zero exactly for the factors of effect e
    // hold e's contrasts; position 0 holds the grand total.
    for (long position = 0; position < workSize; ++position) {
        int effect = 0;
        long rest = position;
        for (int i = 1; i <= k; ++i) {
            if (rest % (levels[i] + 1) != 0) effect |= 1 << (i - 1);
            rest /= levels[i] + 1;
        }
        if (effect != 0) sumsOfSquares[effect] += work[position] * work[position];
    }
    const double total = work[0];
    double sumOfEffects = 0.0;
    for (int e = 1; e <= effects; ++e) {
        double divisor = static_cast<double>(cellCount);
        int df = 1;
        for (int i = 1; i <= k; ++i) {
            if ((e & (1 << (i - 1))) == 0) continue;
            divisor *= levels[i];
            df *= levels[i] - 1;
        }
        sumsOfSquares[e] /= divisor;
        sumOfEffects += sumsOfSquares[e];
        degreesOfFreedom[e] = df;
    }
    sumsOfSquares[effects + 1] = sumOfEffects;
    degreesOfFreedom[effects + 1] = static_cast<int>(cellCount - 1);
    for (int i = 1; i <= k; ++i) {
        const int slot = 1 << (i - 1);
        const char letter = static_cast<char>('A' + i - 1);
        names[slot * cvNameSlot] = letter;
        names[slot * cvNameSlot + 1] = '\0';
        for (int j = 1; j < slot; ++j) {
            char* name = names + (slot + j) * cvNameSlot;
            std::strcpy(name, names + j * cvNameSlot);
            const std::size_t length = std::strlen(name);
            name[length] = letter;
            name[length + 1] = '\0';
        }
        names[(effects + 1) * cvNameSlot + i - 1] = letter;
    }
    names[(effects + 1) * cvNameSlot + k] = '\0';
    *mean = total / static_cast<double>(cellCount);
    *correction = *mean * total;
    zelStatFree(work);
    zelStatFree(line);
    return 0;
}

}
