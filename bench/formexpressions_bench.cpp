// Evaluation of compiled form bindings against the parameter table, as a refresh makes it:
// 1,000 bindings of mixed shapes (plain references, indexed items, arithmetic, text joins),
// formatted for display one after the other on one thread.
#include "param/paramgroups.h"
#include "param/paramtype.h"
#include "param/systemparam.h"
#include "interp/language/formexpressions.h"

#include <QStringList>
#include <benchmark/benchmark.h>

namespace {

// Fills 250 parameters of three value types, builds 1,000 expression strings that refer only to
// them, and compiles each string once before the clock starts, so that the timed loop holds
// formatting alone. The table must be filled first, because every binding is also evaluated once
// as a check, and one without a valid value ends the run. The value types repeat every three
// numbers, and the index operands rely on that pattern.
constexpr int kFirstParam = 2000;
constexpr int kParamCount = 250;
constexpr int kItemCount = 8;
constexpr int kBindingCount = 1000;

void fillTable()
{
    std::lock_guard<std::mutex> lock(paramMutex);
    for (int i = 0; i < kParamCount; ++i) {
        const int number = kFirstParam + i;
        SystemParamStruct &record = systemParam[number];
        // The library may call the benchmark function several times, so each record starts from
        // defaults instead of keeping what an earlier call left.
        record = SystemParamStruct();
        switch (i % 3) {
        case 0:
            record.type = ParamTypeInt;
            record.value = i % kItemCount;
            break;
        case 1:
            record.type = ParamTypeReal;
            record.value = i * 0.25;
            break;
        default:
            record.type = ParamTypeText;
            record.value = QStringLiteral("text%1").arg(i);
            break;
        }
        // Must come before the item writes below, since indexing does not lengthen a list.
        resizeParamGroup(number, kItemCount);
        for (int item = 0; item < kItemCount; ++item)
            record.item[item] = item * 1.5;
    }
}

QString binding(int i)
{
    const int a = kFirstParam + i % kParamCount;
    const int b = kFirstParam + (i * 7 + 3) % kParamCount;
    const int k = kFirstParam + 3 * (i % (kParamCount / 3));  // an int parameter: the item index
    switch (i % 4) {
    case 0: return QStringLiteral("#%1").arg(a);
    // For i = 5 this is #2005.item[#2015]: parameter 2015 holds 15 % 8 = 7, which picks the last
    // of the eight items, 10.5.
    case 1: return QStringLiteral("#%1.item[#%2]").arg(a).arg(k);
    case 2: return QStringLiteral("#%1*#%2+1").arg(a).arg(b);
    default: return QStringLiteral("\"T\"+#%1+\" mm\"").arg(a);
    }
}

void BM_EvaluateMixedBindings(benchmark::State &state)
{
    fillTable();
    const FormExpressions expressions(FormExpressions::fixedOperatorPrecedence());
    QList<QVariant> compiled;
    for (int i = 0; i < kBindingCount; ++i) {
        QVariant out;
        expressions.compileExpression(binding(i), out);
        compiled.append(out);
        if (!FormExpressions::formatBinding(out, 0, 0, ParamFormatDisplay).isValid()) {
            state.SkipWithError("a binding gives no value");
            return;
        }
    }
    for (auto _ : state) {
        for (const QVariant &expression : qAsConst(compiled))
            benchmark::DoNotOptimize(FormExpressions::formatBinding(expression, 0, 0, ParamFormatDisplay));
    }
    state.SetItemsProcessed(state.iterations() * kBindingCount);
}
BENCHMARK(BM_EvaluateMixedBindings)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
