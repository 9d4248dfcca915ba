#include "param/paramtype.h"
#include "param/systemparam.h"
#include "interp/language/formexpressions.h"
#include "support/paramtable.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// The forms compile and evaluate on the GUI thread while the machine interpreter's built-ins
// do the same on the program thread: shared patterns and tables, one lock per table access.
TEST(FormExpressionsThreads, CompileAndEvaluateFromSeveralThreads)
{
    vornvtest::resetParamTable();
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[600].type = ParamTypeInt;
        systemParam[601].type = ParamTypeInt;
    }
    std::atomic<int> wrong{0};
    auto worker = [&wrong](int seed) {
        const FormExpressions expressions(FormExpressions::fixedOperatorPrecedence());
        for (int i = 0; i < 300; ++i) {
            QVariant compiled;
            expressions.compileExpression(QStringLiteral("#601=#600*2+%1").arg(seed), compiled);
            QList<QVariant> list;
            expressions.parseExpressionList(QStringLiteral("\"n=\"<<#600<<item3<<1.5"), list);
            const QVariant product = FormExpressions::formatBinding(compiled, 0, 0, ParamFormatRaw);
            if (product.userType() != QMetaType::Int)
                ++wrong;
            if (!FormExpressions::formatBindingList(list, 0, 0).startsWith(QStringLiteral("n=")))
                ++wrong;
            ParamHandle(600).store(i);
        }
    };
    std::vector<std::thread> threads;
    for (int seed = 0; seed < 3; ++seed)
        threads.emplace_back(worker, seed);
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    vornvtest::resetParamTable();
}

} // namespace
