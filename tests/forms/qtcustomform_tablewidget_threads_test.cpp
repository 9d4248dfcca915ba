/*
 * Checks that a refresh called from a worker thread changes the view on the GUI thread, and that
 * the call returns only after the change. A test builds the form on the GUI thread, attaches a
 * recorder to the view's model, changes the row-count parameter and starts a worker that calls the
 * refresh. Meanwhile the test's own thread waits in waitFor so that the change can run there, and
 * it joins the worker afterwards.
 */
#include "itemsfixture.h"

#include <QThread>
#include <QTreeWidget>
#include <atomic>
#include <mutex>
#include <thread>

namespace {

using namespace formtest;

using TableThreadTest = FormTest;

// Records the thread of every row change of a view's model.
struct ThreadRecorder {
    // Guards threads, because record runs on the thread that changes the model while the worker
    // may be calling seen.
    std::mutex mutex;
    QList<QThread *> threads;

    void watch(QAbstractItemModel *model)
    {
        // Without a context object the lambda runs directly on the emitting thread, which is why
        // currentThread in record names the thread of the change.
        QObject::connect(model, &QAbstractItemModel::rowsInserted, [this] { record(); });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, [this] { record(); });
    }
    void record()
    {
        std::lock_guard<std::mutex> lock(mutex);
        threads.append(QThread::currentThread());
    }
    QList<QThread *> seen()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return threads;
    }
};

// A call from a worker returns only after the GUI thread rebuilt the block.
TEST_F(TableThreadTest, WorkerRefreshChangesTheTableOnTheGuiThread)
{
    defineInts(600, {10, 11, 12});
    setValue(700, 3);
    QtCustomForm *form =
        makeForm(1, {{"QTableWidget", "t", "{-header(A)}{-rows:#700-column-T(#600item%%)}", ""}});
    auto *table = child<QTableWidget>(form, "t");
    ASSERT_EQ(table->rowCount(), 3);
    ThreadRecorder recorder;
    recorder.watch(table->model());
    setValue(700, 1);
    std::atomic<bool> done{false};
    std::atomic<bool> changedBeforeReturn{false};
    std::thread worker([&] {
        form->refreshTableWidget(table, false);
        // Read on the worker straight after the call, so an entry found here was made before the
        // call returned.
        changedBeforeReturn = !recorder.seen().isEmpty();
        done = true;
    });
    // This wait has to come before join: a blocked GUI thread could not do the rebuild that the
    // worker is waiting for, and both would hang.
    EXPECT_TRUE(vornvtest::waitFor([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(changedBeforeReturn.load());
    EXPECT_EQ(table->rowCount(), 1);
    const QList<QThread *> threads = recorder.seen();
    ASSERT_FALSE(threads.isEmpty());
    for (QThread *thread : threads)
        EXPECT_EQ(thread, QCoreApplication::instance()->thread());
}

// The same for a tree, which is bound again as a whole.
TEST_F(TableThreadTest, WorkerRefreshRebindsTheTreeOnTheGuiThread)
{
    defineItems(610, {{QStringLiteral("a")}, {QStringLiteral("b")}});
    setValue(700, 1);
    QtCustomForm *form =
        makeForm(1, {{"QTreeWidget", "tree", "{-header(A)}{-rows:#700-nodetitle:#610item%%}", ""}});
    auto *tree = child<QTreeWidget>(form, "tree");
    ThreadRecorder recorder;
    recorder.watch(tree->model());
    // Going from 1 row to 2 needs at least one insertion, so the recorder cannot stay empty if the
    // tree is bound again.
    setValue(700, 2);
    std::atomic<bool> done{false};
    std::atomic<bool> changedBeforeReturn{false};
    std::thread worker([&] {
        form->refreshTreeWidget(tree);
        changedBeforeReturn = !recorder.seen().isEmpty();
        done = true;
    });
    EXPECT_TRUE(vornvtest::waitFor([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(changedBeforeReturn.load());
    EXPECT_EQ(tree->topLevelItemCount(), 2);
    const QList<QThread *> threads = recorder.seen();
    ASSERT_FALSE(threads.isEmpty());
    for (QThread *thread : threads)
        EXPECT_EQ(thread, QCoreApplication::instance()->thread());
}

} // namespace
