// statres/zel_stepwise_selection.cc
// Variable selection of ZELStepwiseRegression.
#include <functional>
#include <memory>

#include "kernel/foundation/zel_msg.h"
#include "statres/zel_stat_alloc.h"
#include "statres/zel_stat_trace.h"
#include "statres/zel_stepwise_regression.h"

namespace zelstepwiseselection {

constexpr char kSource[] = "zelssspr";
constexpr long kQuality = 7422;
// Used by selectForward only: it refuses an entry whose significance exceeds this, and its removal
// loop drops active variables above it. selectStepwise takes its limits from the caller instead.
constexpr double kRemoveAbove = 0.95;
// Once R squared exceeds this, selectForward tries no more candidates and selectStepwise ends
// after the removal step of that pass.
constexpr double kPerfectFit = 0.999;

// The text is built by the caller before the level is tested here, so code that traces in a loop
// or joins many pieces tests zelStatTracing first.
void trace(long above, const ZELString& text) {
    if (zelStatTracing(above)) zelStatTrace(kSource, text);
}

ZELString num(double v) {
    return zelStatTraceReal(v);
}

ZELString num(int v) {
    return ZELString::fromInt(v);
}

// Saves the correlation matrix and restores it on every way out.
class TrialScope {
public:
    // There is one savedCorrelation per object, so two scopes on the same object must not overlap:
    // the inner save would overwrite the outer one. Only the matrix comes back; active flags,
    // termStatistics and ivAnova keep what the trial left, so trial code resets the flags itself.
    explicit TrialScope(ZELStepwiseRegression& r) : regression(r) { regression.saveCorrelation(); }
    ~TrialScope() { regression.restoreCorrelation(); }
    TrialScope(const TrialScope&) = delete;
    TrialScope& operator=(const TrialScope&) = delete;

private:
    ZELStepwiseRegression& regression;
};

// calcAnova for the active set when the selection goes on from it. Without
// an active variable its failure is the expected answer (R squared 0, the
// empty model) and not an error of the selection; with active variables it
// stops the selection, which would else go on with the figures of an
// earlier set.
short anovaOfActiveSet(ZELStepwiseRegression& regression, const int* activeFlags) {
    const short status = regression.calcAnova(activeFlags);
    if (status == 0) return 0;
    trace(0, "Error CalcAnova");
    // The search starts at 1 because variable 0 is the dependent variable and never counts as a
    // member of the model.
    for (int i = 1; i < regression.nbVariables; ++i) {
        if (activeFlags[i]) return status;
    }
    return 0;
}

// Enters a variable that the selection chose; when it cannot be entered
// the selection stops with 7221.
short enterChosen(ZELStepwiseRegression& regression, int index, int* activeFlags, const int* usableFlags) {
    // activate gives 0 when the variable is not usable, or when no eligible member of its group
    // could be swept in.
    if (regression.activate(index, activeFlags, usableFlags)) return 0;
    return ZELMsg::exception(-2, ZEL_STATISTICS, 7221, ZELString::fromInt(index).c_str());
}

}  // namespace zelstepwiseselection

using namespace zelstepwiseselection;

// Groups are prepared before any method runs, because the eligible flags set there decide which
// members activateGroup sweeps. The quality starts at 0 and takes the final R squared at the end,
// also when the selection failed; an unknown method returns before that and leaves it at 0.
short ZELStepwiseRegression::run(int method, double entry, double removal) {
    ZELMsg::updateStatusQuality(kQuality, 0.0);
    prepareGroups(active, usable);
    short status = 0;
    switch (method) {
        case 1:
            status = selectForward(1, active, usable);
            break;
        case 2:
            ZELMsg::updateStatusMessage(divisor < 2 ? 7435 : 7434);
            status = selectForward(0, active, usable);
            break;
        case 3:
            ZELMsg::updateStatusMessage(divisor < 2 ? 7433 : 7432);
            status = selectStepwise(entry, removal, active, usable);
            break;
        case 4:
            status = enterAll(active, usable);
            break;
        default:
            return -2;
    }
    ZELMsg::updateStatusQuality(kQuality, ivAnova.squaredCor);
    traceInvalidVariables(active, usable);
    return status;
}

// Tries each usable member of a group alone in the model, then clears its flag again. A large
// significance means a weak variable, so the weakest member becomes the reference: with
// significances 0.2, 0.6 and 0.1 for members 3, 4 and 5, member 4 loses its eligible flag. Members
// that are unusable or give no model lose it too.
void ZELStepwiseRegression::prepareGroups(int* activeFlags, const int* usableFlags) {
    TrialScope trial(*this);
    for (int g = 1; g < nbVariables;) {
        if (!inGroup[g]) {
            ++g;
            continue;
        }
        const int start = groupStart[g];
        const int end = groupEnd[g];
        int best = start;
        double bestSignificance = 0;
        for (int b = start; b < end; ++b) {
            if (!usableFlags[b]) {
                eligible[b] = 0;
                continue;
            }
            sweep(b);
            activeFlags[b] = 1;
            if (calcAnova(activeFlags) != 0) {
                trace(9, ZELString("No sig for Group index = ") + num(b));
                eligible[b] = 0;
            } else {
                const double s = termStatistics->significance[b];
                trace(9, ZELString("Sig = ") + num(s) + " Group index = " + num(b));
                if (s > bestSignificance) {
                    bestSignificance = s;
                    best = b;
                }
            }
            // The second sweep on b takes it out again, also after a failed calcAnova, so the next
            // member is tried on the same model and the flag agrees with the matrix.
            sweep(b);
            activeFlags[b] = 0;
        }
        // When no member had a significance above 0, best is still start, so the first member is
        // the one left out.
        eligible[best] = 0;
        // Jumps over the whole group, but moves at least one step so that the loop ends even if
        // the stored end is not beyond g.
        g = end > g ? end : g + 1;
    }
}

// A group counts as active as soon as one eligible member is. end receives the index after the
// variable or its group, which lets a loop step over the group as one candidate.
int ZELStepwiseRegression::isActive(int index, const int* activeFlags, int& end) const {
    int start = 0;
    if (!getGroup(index, start, end)) {
        end = index + 1;
        return activeFlags[index] != 0;
    }
    for (int m = start; m < end; ++m) {
        if (eligible[m] && activeFlags[m]) return 1;
    }
    return 0;
}

// Returns 1 only if at least one member was swept in. With 0 the matrix is unchanged and the
// caller has nothing to undo.
int ZELStepwiseRegression::activateGroup(int start, int end, int* activeFlags) {
    int swept = 0;
    for (int m = start; m < end; ++m) {
        if (!eligible[m]) continue;
        if (activeFlags[m]) {
            trace(0, "Error: try to activate an active variable of a group");
            trace(0, ZELString("Group(") + num(start) + ", " + num(end) + ")");
            continue;
        }
        sweep(m);
        activeFlags[m] = 1;
        swept = 1;
    }
    return swept;
}

// Any index of a group brings in all its eligible members. An ungrouped variable that is already
// active also gives 1, since it is in the model as wanted; it must not be swept again, because a
// second sweep would take it out of the matrix while its flag stayed set.
int ZELStepwiseRegression::activate(int index, int* activeFlags, const int* usableFlags) {
    int start = 0, end = 0;
    if (getGroup(index, start, end)) return activateGroup(start, end, activeFlags);
    if (!usableFlags[index]) return 0;
    if (activeFlags[index]) {
        trace(0, "Error: try to activate an active variable");
    } else {
        sweep(index);
        activeFlags[index] = 1;
    }
    return 1;
}

// Differs from activate in that an ungrouped active variable gives 0. Trial loops deactivate
// whatever they entered, so a 1 here would make them remove a variable that was in the model
// before the trial. It also reports in end where the next candidate starts.
int ZELStepwiseRegression::activateCandidate(int index, int* activeFlags, const int* usableFlags, int& end) {
    int start = 0;
    if (getGroup(index, start, end)) return activateGroup(start, end, activeFlags);
    end = index + 1;
    if (!usableFlags[index]) return 0;
    if (activeFlags[index]) {
        trace(0, "Error: try to activate an active variable");
        return 0;
    }
    sweep(index);
    activeFlags[index] = 1;
    return 1;
}

void ZELStepwiseRegression::deactivateGroup(int start, int end, int* activeFlags) {
    for (int m = start; m < end; ++m) {
        if (!eligible[m]) continue;
        if (!activeFlags[m]) {
            trace(0, "Error: try to deactivate a none active variable of a group");
            continue;
        }
        sweep(m);
        activeFlags[m] = 0;
    }
}

// Counterpart of activate: one member's index takes out the whole group. An unusable variable only
// has its flag cleared, because activate never swept it in and a sweep now would put it into the
// matrix.
void ZELStepwiseRegression::deactivate(int index, int* activeFlags, const int* usableFlags) {
    int start = 0, end = 0;
    if (getGroup(index, start, end)) {
        deactivateGroup(start, end, activeFlags);
        return;
    }
    if (!usableFlags[index]) {
        activeFlags[index] = 0;
        return;
    }
    if (!activeFlags[index]) {
        trace(0, "Error: try to deactivate a none active variable");
        return;
    }
    sweep(index);
    activeFlags[index] = 0;
}

// A group is tried once, under the index of its first member. Each candidate is judged together
// with the variables already active. After the call termStatistics and ivAnova describe the last
// trial, so a caller that continues with the active set must run calcAnova again.
void ZELStepwiseRegression::tryCandidates(int* activeFlags, const int* usableFlags,
                                          const std::function<void(int, double, double)>& take) {
    TrialScope trial(*this);
    for (int i = 1; i < nbVariables;) {
        int end = i + 1;
        if (isActive(i, activeFlags, end) || !activateCandidate(i, activeFlags, usableFlags, end)) {
            i = end > i ? end : i + 1;
            continue;
        }
        if (calcAnova(activeFlags) == 0) take(i, groupSignificance(i), ivAnova.squaredCor);
        deactivate(i, activeFlags, usableFlags);
        i = end > i ? end : i + 1;
    }
}

void ZELStepwiseRegression::findMostImportant(int* activeFlags, const int* usableFlags, int& index,
                                              double& significance) {
    significance = 1.0;
    double bestR = 0;
    index = 0;
    tryCandidates(activeFlags, usableFlags, [&](int i, double s, double r) {
        // The smaller significance wins and a tie goes to the larger R squared: with 0.03 and 0.40
        // against 0.03 and 0.55, the second is chosen. Very strong candidates can share the same
        // significance, and then R squared alone separates them.
        if (s < significance || (s == significance && r > bestR)) {
            significance = s;
            bestR = r;
            index = i;
        }
    });
}

void ZELStepwiseRegression::findTwoMostImportant(int* activeFlags, const int* usableFlags, int& best,
                                                 double& bestSignificance, int& second, double& secondSignificance) {
    best = second = 0;
    bestSignificance = secondSignificance = 1.0;
    double bestR = 0, secondR = 0;
    auto better = [](double s, double r, double thanS, double thanR) { return s < thanS || (s == thanS && r > thanR); };
    tryCandidates(activeFlags, usableFlags, [&](int i, double s, double r) {
        // A new best pushes the old one down to second. Significances arriving as 0.04, 0.01, 0.02
        // give best 0.04, then best 0.01 with second 0.04, and finally second 0.02.
        if (better(s, r, bestSignificance, bestR)) {
            second = best;
            secondSignificance = bestSignificance;
            secondR = bestR;
            best = i;
            bestSignificance = s;
            bestR = r;
        } else if (better(s, r, secondSignificance, secondR)) {
            second = i;
            secondSignificance = s;
            secondR = r;
        }
    });
}

// Reads the term statistics of the latest calcAnova, which must therefore belong to these flags.
// It compares single terms, so a group is represented by its weakest member, and deactivate on
// that index removes the whole group. Index 0 means that nothing is active.
void ZELStepwiseRegression::findLeastImportant(const int* activeFlags, int& index, double& significance) {
    index = 0;
    significance = 1.0;
    bool found = false;
    for (int i = 1; i < nbVariables; ++i) {
        if (!activeFlags[i]) continue;
        const double s = termStatistics->significance[i];
        // The found flag lets the first active variable in even when its significance is exactly
        // 1.0, which would not exceed the starting value.
        if (!found || s > significance) {
            index = i;
            significance = s;
            found = true;
        }
    }
    if (!found) trace(0, "No active variable available");
}

// Tries each candidate in first to end - 1 on top of the active set and keeps the three arrays
// sorted by insertion, smallest significance first and the larger R squared first on a tie. Each
// array needs nbVariables entries; slots without a candidate keep significance 1.0 and index 0.
void ZELStepwiseRegression::rankCandidates(int first, int end, int* activeFlags, const int* usableFlags,
                                           double* significances, double* rSquares, int* indexes) {
    const int n = nbVariables;
    for (int i = 0; i < n; ++i) {
        significances[i] = 1.0;
        rSquares[i] = 0;
        indexes[i] = 0;
    }
    if (first == 0) first = 1;
    if (end > n) end = n;
    TrialScope trial(*this);
    int ranked = 0;
    for (int m = first; m < end;) {
        int next = m + 1;
        if (activeFlags[m] || !activateCandidate(m, activeFlags, usableFlags, next)) {
            m = next > m ? next : m + 1;
            continue;
        }
        if (calcAnova(activeFlags) == 0) {
            const double s = groupSignificance(m);
            const double r = ivAnova.squaredCor;
            if (r == 0) trace(0, ZELString("cor = 0  for ") + num(m) + " Sig =" + num(s));
            int at = 0;
            while (at < ranked && !(significances[at] > s || (significances[at] == s && rSquares[at] <= r))) ++at;
            // Opens a gap at the insertion point. With 0.01 and 0.05 stored, a new 0.03 stops at
            // 1, so 0.05 moves to slot 2. When the arrays are full, the last entry drops out.
            for (int k = (ranked < n ? ranked : n - 1); k > at; --k) {
                significances[k] = significances[k - 1];
                rSquares[k] = rSquares[k - 1];
                indexes[k] = indexes[k - 1];
            }
            if (at < n) {
                significances[at] = s;
                rSquares[at] = r;
                indexes[at] = m;
                if (ranked < n) ++ranked;
            }
        }
        deactivate(m, activeFlags, usableFlags);
        m = next > m ? next : m + 1;
    }
    if (zelStatTracing(8)) {
        for (int k = 0; k < n; ++k) {
            trace(8, ZELString("Sorted cor= ") + num(rSquares[k]) + " , sig =" + num(significances[k]) + " , " +
                         num(indexes[k]));
        }
    }
}

// Each pass enters at most one variable or group and then removes the weakest ones while their
// significance is above removal. It ends when nothing qualifies for entry, when the fit is nearly
// perfect, when a removal undoes a recent entry, or at the pass limit, which is 24 for 5
// variables.
short ZELStepwiseRegression::selectStepwise(double entry, double removal, int* activeFlags, const int* usableFlags) {
    int previous = 0;   // the variable added in the previous pass
    int lastFound = 0;
    int lastRemovals = 0;
    bool last = false;
    for (int pass = 0; !last; ++pass) {
        if (pass >= maxStepwisePasses(nbVariables)) {
            trace(0, "END Stepwise: pass limit reached");
            return anovaOfActiveSet(*this, activeFlags);
        }
        // The earlier entry is remembered only if its pass removed nothing; otherwise 0, which
        // matches no removable variable.
        previous = lastRemovals == 0 ? lastFound : 0;
        int index = 0;
        double significance = 1.0;
        findMostImportant(activeFlags, usableFlags, index, significance);
        lastFound = index;
        // Without a candidate (index 0, the dependent variable) nothing can enter,
        // whatever the entry significance.
        if (significance >= entry || index == 0) {
            trace(0, ZELString("most import variable ") + num(index) + " Sig:" + num(significance));
            trace(0, "END Stepwise");
            // The trials left the figures of their last candidate behind, so the model of the real
            // active set is computed again before the removal step reads its significances.
            const short status = anovaOfActiveSet(*this, activeFlags);
            if (status != 0) return status;
            last = true;
        } else {
            trace(0, ZELString("ADD -> ") + num(index) + " " + num(significance));
            short status = enterChosen(*this, index, activeFlags, usableFlags);
            if (status == 0) status = calcAnova(activeFlags);
            if (status != 0) {
                trace(0, "Error: can not calculate final Anova");
                return status;
            }
            ZELMsg::updateStatusQuality(kQuality, ivAnova.squaredCor);
            if (ivAnova.squaredCor > kPerfectFit) {
                trace(0, ZELString("End stepwise because cor >") + num(ivAnova.squaredCor));
                last = true;
            }
        }
        lastRemovals = 0;
        int least = 0;
        double leastSignificance = 1.0;
        findLeastImportant(activeFlags, least, leastSignificance);
        while (least != 0 && leastSignificance > removal) {
            trace(0, ZELString("REMOVE <- ") + num(least) + " " + num(leastSignificance));
            deactivate(least, activeFlags, usableFlags);
            const short status = anovaOfActiveSet(*this, activeFlags);
            if (status != 0) return status;
            ++lastRemovals;
            // Taking out the variable just entered, or the previous pass's entry as a second or
            // later removal, means that the selection is starting to go round in circles. This
            // pass still finishes its removals.
            if (least == index || (lastRemovals > 1 && least == previous)) last = true;
            findLeastImportant(activeFlags, least, leastSignificance);
        }
    }
    return 0;
}

// Ranks the candidates once, enters them in that order while the chosen measure grows, then
// removes variables that became insignificant. The ranking is not repeated after an entry, so each
// candidate is tested again against the model built so far.
short ZELStepwiseRegression::selectForward(int byRSquared, int* activeFlags, const int* usableFlags) {
    const int n = nbVariables;
    std::unique_ptr<double, void (*)(void*)> significances(zelStatAllocDoubles(n), zelStatFree);
    std::unique_ptr<double, void (*)(void*)> rSquares(zelStatAllocDoubles(n), zelStatFree);
    std::unique_ptr<int, void (*)(void*)> indexes(zelStatAllocInts(n), zelStatFree);
    if (!significances || !rSquares || !indexes) return ZELMsg::exception(-2, ZEL_STATISTICS, 7219);
    rankCandidates(0, n, activeFlags, usableFlags, significances.get(), rSquares.get(), indexes.get());
    // Clears the figures of the last ranking trial; otherwise an R squared above kPerfectFit left
    // by that trial would block every entry below.
    ivAnova.squaredCor = 0;
    ivAnova.adjustedSquaredCor = 0;
    double best = 0;
    for (int k = 0; k < n; ++k) {
        const int v = indexes.get()[k];
        // The test for 1.0 comes first because it skips the unfilled slots, whose index 0 is the
        // dependent variable.
        if (significances.get()[k] == 1.0 || ivAnova.squaredCor > kPerfectFit || activeFlags[v] ||
            !activate(v, activeFlags, usableFlags)) {
            continue;
        }
        const bool computed = calcAnova(activeFlags) == 0;
        const double value = byRSquared ? ivAnova.squaredCor : ivAnova.adjustedSquaredCor;
        const double s = groupSignificance(v);
        // Entry needs a strict gain: with best at 0.50, a candidate that brings adjusted R squared
        // to 0.49 is swept out again. R squared hardly ever falls when a variable is added, so for
        // method 1 the significance limit matters more.
        if (!computed || value <= best || s > kRemoveAbove) {
            if (zelStatTracing(8)) {
                ZELString why = !computed     ? ZELString(" because can not calculate ANOVA")
                                : s > kRemoveAbove ? ZELString(" because of SIG(") + num(s) + ")"
                                                   : ZELString(" because of COR(") + num(value) + ")";
                trace(8, ZELString("Can not add Variable(") + num(v) + ")" + why);
            }
            deactivate(v, activeFlags, usableFlags);
            // Puts ivAnova and termStatistics back to the model without the refused candidate; the
            // next round's perfect fit test and the removal loop read them.
            const short status = anovaOfActiveSet(*this, activeFlags);
            if (status != 0) return status;
            continue;
        }
        best = value;
        ZELMsg::updateStatusQuality(kQuality, ivAnova.squaredCor);
        if (zelStatTracing(8)) {
            trace(8, ZELString("Adding(") + num(v) + ")");
            trace(8, ZELString("          R square:") + num(ivAnova.squaredCor));
            trace(8, ZELString(" Adjusted R square:") + num(ivAnova.adjustedSquaredCor));
        }
    }
    // Removal; a variable put back because its removal left no model is not
    // offered again.
    std::unique_ptr<int, void (*)(void*)> kept(zelStatAllocInts(n), zelStatFree);
    if (!kept) return ZELMsg::exception(-2, ZEL_STATISTICS, 7219);
    // Ends because each round either takes a variable out for good or marks one as kept, and both
    // leave fewer to offer.
    for (;;) {
        int least = 0;
        double significance = 1.0;
        for (int i = 1; i < n; ++i) {
            if (!activeFlags[i] || kept.get()[i]) continue;
            const double s = termStatistics->significance[i];
            if (least == 0 || s > significance) {
                least = i;
                significance = s;
            }
        }
        if (least == 0 || significance <= kRemoveAbove) break;
        deactivate(least, activeFlags, usableFlags);
        // Removing the last active variable also fails here, since an empty set has no model, so
        // it is put back. Entering it again needs a new calcAnova, because the failed one no
        // longer describes the active set.
        if (calcAnova(activeFlags) != 0) {
            short status = enterChosen(*this, least, activeFlags, usableFlags);
            if (status == 0) status = calcAnova(activeFlags);
            if (status != 0) return status;
            kept.get()[least] = 1;
        } else {
            trace(8, ZELString("Remove ") + num(least) + " sig =" + num(significance));
        }
    }
    if (zelStatTracing(8)) traceSignificances(activeFlags);
    return 0;
}

// Enters everything that can be entered without looking at significance. The calcAnova status is
// returned as it is, so a run in which nothing could be entered reports a failure here, while
// selectStepwise accepts an empty model.
short ZELStepwiseRegression::enterAll(int* activeFlags, const int* usableFlags) {
    for (int i = 1; i < nbVariables;) {
        int end = i + 1;
        (void)activateCandidate(i, activeFlags, usableFlags, end);
        i = end > i ? end : i + 1;
    }
    return calcAnova(activeFlags);
}

void ZELStepwiseRegression::traceSignificances(const int* activeFlags) const {
    for (int i = 0; i < nbVariables; ++i) {
        if (activeFlags[i]) {
            trace(0, ZELString("Sig =") + num(termStatistics->significance[i]) + ", Index = " + num(i));
        }
    }
}

void ZELStepwiseRegression::traceInvalidVariables(const int* activeFlags, const int* usableFlags) const {
    if (!zelStatTracing(0)) return;
    for (int i = 0; i < nbVariables; ++i) {
        if (usableFlags[i]) continue;
        trace(0, ZELString("Variable Index = ") + num(i) + (activeFlags[i] ? " is not valid, but active" : " is not valid"));
    }
}
