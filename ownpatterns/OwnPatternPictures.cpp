// SPDX-License-Identifier: GPL-3.0-or-later
#include "OwnPatternPictures.h"

#include <QString>

// The pictures are built into this static library; nothing would pull them in otherwise.
// Registered once, with the first picture. (Outside any namespace: the macro declares the
// resource's initializer where it stands.)
static void initResources() {
    [[maybe_unused]] static const bool done = [] {
        Q_INIT_RESOURCE(ownpatterns);
        return true;
    }();
}

namespace {

QIcon twoStateIcon(const QString& name) {
    initResources();
    QIcon icon;
    icon.addFile(QStringLiteral(":/ownpatterns/pictures/%1.svg").arg(name), {}, QIcon::Normal);
    icon.addFile(QStringLiteral(":/ownpatterns/pictures/%1-disabled.svg").arg(name), {}, QIcon::Disabled);
    return icon;
}

}   // namespace

QIcon ownPatternButtonIcon(OwnPatternButton button) {
    switch (button) {
    case OwnPatternButton::Add:
        return twoStateIcon(QStringLiteral("add"));
    case OwnPatternButton::Update:
        return twoStateIcon(QStringLiteral("update"));
    case OwnPatternButton::Delete:
        break;
    }
    return twoStateIcon(QStringLiteral("delete"));
}

QIcon patternLeafIcon() {
    initResources();
    return QIcon(QStringLiteral(":/ownpatterns/pictures/leaf.svg"));
}

QString patternTreeLineStyle() {
    initResources();
    return QStringLiteral(
        "QTreeView::branch:!has-children:has-siblings:adjoins-item"
        " { border-image: url(:/ownpatterns/pictures/branch-more.svg) 0; }"
        "QTreeView::branch:!has-children:!has-siblings:adjoins-item"
        " { border-image: url(:/ownpatterns/pictures/branch-end.svg) 0; }");
}
