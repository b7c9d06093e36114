// Everything that an ordinary view is made of; README.md beside this file shows how to write one.
#pragma once

#include "ui/kit/Containers.h"
#include "ui/kit/Controls.h"
#include "ui/kit/Dialogs.h"
#include "ui/kit/Form.h"
#include "ui/kit/Labels.h"
#include "ui/kit/Logos.h"
#include "ui/kit/Menu.h"
#include "ui/kit/Shortcuts.h"
