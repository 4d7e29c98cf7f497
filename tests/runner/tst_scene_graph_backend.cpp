// The choice between Qt Quick's default scene-graph back-end and its software one, from the
// environment and what the machine shows.
#include "qt/scene_graph_backend.h"

#include <QtTest>

namespace {

// The facts of a Linux machine with a GPU on an X display with DRI3, nothing set.
GraphicsFacts gpuMachine()
{
    GraphicsFacts facts;
    facts.x11DirectRendering = true;
    return facts;
}

} // namespace

Q_DECLARE_METATYPE(GraphicsFacts)

class TestSceneGraphBackend : public QObject {
    Q_OBJECT

private slots:
    void choosesFromTheEnvironmentAndTheMachine_data()
    {
        QTest::addColumn<GraphicsFacts>("facts");
        QTest::addColumn<bool>("software");

        GraphicsFacts f = gpuMachine();
        QTest::newRow("GPU, nothing set") << f << false;
        f.x11DirectRendering.reset();
        QTest::newRow("GPU, Wayland") << f << false;

        f = gpuMachine();
        f.renderNode = false;
        QTest::newRow("no render node") << f << true;
        f.x11DirectRendering.reset();
        QTest::newRow("no render node, Wayland") << f << true;

        f = gpuMachine();
        f.x11DirectRendering = false;
        QTest::newRow("X display without DRI (Xvfb, remote)") << f << true;

        for (const char* value : {"1", "true", "YES", "y"}) {
            f = gpuMachine();
            f.mesaAlwaysSoftware = QString::fromLatin1(value);
            QTest::addRow("LIBGL_ALWAYS_SOFTWARE=%s", value) << f << true;
        }
        for (const char* value : {"0", "false", "", "no"}) {
            f = gpuMachine();
            f.mesaAlwaysSoftware = QString::fromLatin1(value);
            QTest::addRow("LIBGL_ALWAYS_SOFTWARE=%s", value) << f << false;
        }

        // The program's override wins over what the machine shows...
        f = gpuMachine();
        f.override = QStringLiteral("software");
        QTest::newRow("override software on a GPU") << f << true;
        f = gpuMachine();
        f.renderNode = false;
        f.mesaAlwaysSoftware = QStringLiteral("1");
        f.override = QStringLiteral(" GPU ");
        QTest::newRow("override gpu without a render node") << f << false;
        f.override = QStringLiteral("vulkan");
        QTest::newRow("override not understood: the machine decides") << f << true;

        // ...and the user's requests to Qt win over the override.
        f.override = QStringLiteral("software");
        f.qtQuickBackend = QStringLiteral("rhi");
        QTest::newRow("QT_QUICK_BACKEND over the override") << f << false;
        f.qtQuickBackend.clear();
        f.rhiBackend = QStringLiteral("opengl");
        QTest::newRow("QSG_RHI_BACKEND over the override") << f << false;

        // On Windows the default stands unless the override asks.
        f = GraphicsFacts{};
        f.mesa = false;
        f.renderNode = false;
        f.mesaAlwaysSoftware = QStringLiteral("1");
        QTest::newRow("Windows") << f << false;
        f.override = QStringLiteral("software");
        QTest::newRow("Windows, override software") << f << true;
    }

    void choosesFromTheEnvironmentAndTheMachine()
    {
        QFETCH(GraphicsFacts, facts);
        QFETCH(bool, software);
        const SceneGraphChoice choice = chooseSceneGraphBackend(facts);
        QCOMPARE(choice.backend == SceneGraphBackend::Software, software);
        QVERIFY(!choice.reason.isEmpty());
    }
};

QTEST_APPLESS_MAIN(TestSceneGraphBackend)
#include "tst_scene_graph_backend.moc"
