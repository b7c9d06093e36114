// A speech model of one kilobyte for the real recognition library: it hears a low tone as "bonjour" and a high one as "été".
#pragma once

#include "base/AppInfo.h"
#include "base/Files.h"
#include "captions/SpeechModels.h"
#include "platform/archive/Zip.h"
#include "support/LoopbackServer.h"
#include "support/Support.h"

#include <QDir>

namespace vellmore::test {

inline constexpr int bonjourHertz = 300;
inline constexpr int eteHertz = 4000;
inline const QString frenchModel = "vosk-model-small-fr-0.22";
inline const QString frenchModelRoute = "GET /" + frenchModel + ".zip";

inline void writeToneModel(const QString& folder)
{
    const std::pair<QString, QByteArray> files[] = {
        {"conf/fbank.conf", "--num-mel-bins=3\n--dither=0\n--use-energy=false\n"},
        {"conf/model.conf",
            "--frame-subsampling-factor=1\n--acoustic-scale=1.0\n--beam=10\n--lattice-beam=2\n--endpoint.silence-phones=1\n"},
        {"graph/words.txt", "<eps> 0\nbonjour 1\nété 2\n"},
        {"graph/HCLG.txt",
            "0 1 2 0 0\n1 1 1 0 0\n1 0 0 0 1\n0 2 4 1 20\n2 2 3 0 0\n2 0 0 0 0\n0 3 6 2 20\n3 3 5 0 0\n3 0 0 0 0\n0\n"},
        {"am/final.mdl",
            R"(<TransitionModel>
<Topology> <TopologyEntry> <ForPhones> 1 2 3 </ForPhones>
<State> 0 <PdfClass> 0 <Transition> 0 0.5 <Transition> 1 0.5 </State> <State> 1 </State>
</TopologyEntry> </Topology>
<Triples> 3 1 0 0 2 0 1 3 0 2 </Triples>
<LogProbs> [ 0 -0.69 -0.69 -0.69 -0.69 -0.69 -0.69 ]
</LogProbs>
</TransitionModel>
)"
            "<Nnet3> \n"
            R"(input-node name=input dim=3
component-node name=a component=a input=input
output-node name=output input=a objective=linear

<NumComponents> 1
<ComponentName> a <FixedAffineComponent> <LinearParams> [
 0 0 0
 1 0 -1
 -1 0 1 ]
<BiasParams> [ 0 -5 -8 ]
</FixedAffineComponent>
</Nnet3>
<LeftContext> 0 <RightContext> 0 <Priors> [ ]
)"},
    };
    for (const auto& [name, content] : files) {
        QDir().mkpath(folder + '/' + name.section('/', 0, 0));
        EXPECT_FALSE(writeFileAtomically(folder + '/' + name, content));
    }
    run("fstcompile", {folder + "/graph/HCLG.txt", folder + "/graph/HCLG.fst"});
}

inline void removeSpeechModels()
{
    QDir(SpeechModels::folder()).removeRecursively();
}

// As the publisher serves it, with `extra` entries.
inline QByteArray toneModelArchive(const std::vector<ZipItem>& extra = {})
{
    const QString folder = scratchFolder();
    writeToneModel(folder + "/model");
    std::vector<ZipItem> items = zipItemsOfFolder(folder + "/model", frenchModel);
    for (const ZipItem& item : extra) {
        std::erase_if(items, [&](const ZipItem& other) { return other.name == item.name; });
        items.push_back(item);
    }
    EXPECT_FALSE(writeZip(folder + "/model.zip", items));
    return readFile(folder + "/model.zip").value_or("");
}

struct ModelPublisher : LoopbackServer {
    ModelPublisher() { AppInfo::setValue("speechModels", url("/")); }
};

} // namespace vellmore::test
