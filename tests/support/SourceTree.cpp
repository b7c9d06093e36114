#include "support/Support.h"

QString vellmore::test::sourcePath(const QString& name)
{
    return SOURCE_TREE "/" + name;
}
