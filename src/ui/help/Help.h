// The help around the studio: the problem report and the two offers after a crash, the tips, and the about block with its
// documents and guide. Main thread only.
#pragma once

#include "model/Tip.h"
#include "ui/kit/View.h"

namespace vellmore {
class StudioEngine;
}

namespace vellmore::ui {

/// The sheet in which the user describes a problem and prepares the e-mail to support.
View ProblemReportView(StudioEngine& engine, const Action& dismiss);
/// Shows the problem report while `engine.showProblemReport` holds, and the unclean-exit prompt once the assistant is done.
View withProblemReport(View content, StudioEngine& engine);
/// Offers a report when this program left a crash report newer than the last one considered. Once per launch.
void offerAfterCrash(StudioEngine& engine);

/// Points the tip's bubble at `element` while it is the current one.
View withTip(View element, StudioEngine& engine, Tip tip, Edge edge);

/// The last section of the general settings.
View AboutSection(StudioEngine& engine);

enum class AboutDocument { licences, privacy };
QString titleOf(AboutDocument document);
/// The file shipped with the program, or a short notice when it cannot be read.
QString textOf(AboutDocument document);
View TextDocumentView(AboutDocument document, const Action& dismiss);
View GuideView(const Action& dismiss);

} // namespace vellmore::ui
