// The built-in "AxisCalib" with 5 runs over 40 samples of configuration 10 (script
// interpreter), and the exact triangle test of two parts of 20,000 triangles each, 0.001
// apart so that their boxes overlap everywhere but nothing meets (the worst case of a pair test).
#include "cam/axiscalibration.h"
#include "view3d/partmesh.h"
#include "param/paramnumbers.h"
#include "param/systemparam.h"
#include "support/tablebuilders.h"

#include <benchmark/benchmark.h>
#include <cmath>

namespace {

void fillSamples()
{
    vornvtest::setItem(kMotionParam, 36, 10);
    vornvtest::setItem(kProbeSettingsParam, 2, -20.0);
    vornvtest::setItem(kProbeSettingsParam, 3, -20.0);
    vornvtest::setItem(kCalibResultParam, 46, 0);
    const AxisCalibParams truth{0.3, -0.2, 0.25, 0.1, 0.5, -0.4, 0.3, 0.2, -0.3, 0.1, 0.4, 0.1, -0.2, 0.15};
    AxisCalibMachine machine;
    machine.config = 10;
    std::lock_guard<std::mutex> lock(paramMutex);
    SystemParamStruct &p = systemParam[kCalibSampleParam];
    p = SystemParamStruct();
    for (double a : {-60.0, -30.0, 0.0, 30.0, 60.0})
        for (double b = 0.0; b < 360.0; b += 45.0) {
            // The transform is affine in the point for fixed angles: q = ref + W - (f(0) - 0).
            const QVector3D shift = machineTransform(QVector3D(), a, b, truth, machine);
            const QVector3D point = QVector3D(0, 0, 20) - shift;
            p.item << double(point.x());
            p.itemtitle << QString::number(a);
            p.itemdesc << QString::number(b);
            p.itemmin << double(point.y());
            p.itemmax << double(point.z());
        }
}

void axisCalib(benchmark::State &state)
{
    fillSamples();
    for (auto _ : state)
        benchmark::DoNotOptimize(axisCalibBuiltin(5, false));
}
BENCHMARK(axisCalib)->Unit(benchmark::kMillisecond)->Iterations(3);

void grid(int cells, float z, QVector<QVector3D> &vertices, QVector<int> &indices)
{
    // A wavy sheet of 2 * cells * cells triangles.
    for (int i = 0; i <= cells; ++i)
        for (int j = 0; j <= cells; ++j)
            vertices << QVector3D(float(i), float(j), z + 0.3f * float(std::sin(i * 0.7) * std::cos(j * 0.5)));
    const auto at = [cells](int i, int j) { return i * (cells + 1) + j; };
    for (int i = 0; i < cells; ++i)
        for (int j = 0; j < cells; ++j)
            indices << at(i, j) << at(i + 1, j) << at(i + 1, j + 1) << at(i, j) << at(i + 1, j + 1) << at(i, j + 1);
}

void partPairTest(benchmark::State &state)
{
    QVector<QVector3D> va, vb;
    QVector<int> ia, ib;
    grid(100, 0.0f, va, ia);   // 20,000 triangles
    grid(100, 0.001f, vb, ib);  // the same sheet 0.001 higher: every box overlaps, nothing meets
    PartMesh mesh;
    buildMeshTree(va, ia, mesh);
    std::vector<MeshTriangle> moved;
    for (int k = 0; k < ib.size(); k += 3) {
        MeshTriangle t;
        for (int c = 0; c < 3; ++c)
            for (int d = 0; d < 3; ++d)
                t.p[c][d] = vb[ib[k + c]][d];
        moved.push_back(t);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(trianglesIntersect(mesh, moved));
}
BENCHMARK(partPairTest)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
