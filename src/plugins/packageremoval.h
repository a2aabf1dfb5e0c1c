#pragma once
// Removal of package folders off the user-interface thread. A folder being removed in this process is claimed first:
// the package cleaner leaves a claimed folder alone (its owner carries the removal out, and what it leaves stays
// journalled), so two removals of one folder never run side by side. The tree removal stops between two entries once
// asked to, so that a quitting program is not held by a large folder.

#include <QString>

#include <functional>
#include <memory>

namespace glim_plugin {

// Held while a removal of the folder runs; the claim ends with the last copy. Null when the folder is claimed already.
using RemovalClaim = std::shared_ptr<const QString>;
RemovalClaim claimRemoval(const QString& folder);
bool isRemovalClaimed(const QString& folder);
// The key a claim is held under (the normalised package path).
QString removalClaimKey(const QString& folder);

// Removes the folder and everything below it without following links (a link is removed, never entered). Stops before
// the next entry once `stop` answers true, and answers false then; a removal that fails on one entry goes on with the
// others and answers false.
bool removeTreeUnlessStopped(const QString& path, const std::function<bool()>& stop);

} // namespace glim_plugin
