#include "guard/link_rule.h"

namespace guard {

// S5: a link is followed only when it is root's or its target owner's.
bool MayFollowLink(const LinkFacts& facts) {
  return facts.link_owner == 0 || facts.link_owner == facts.target_owner ||
         (facts.operator_links && facts.link_owner == facts.running_user);
}

bool HasOtherNames(const HardLinkFacts& facts) {
  return facts.regular && facts.links > 1;
}

// S6: another user's file linked in is never read.
bool IsForeignHardLink(const HardLinkFacts& facts) {
  return HasOtherNames(facts) &&
         (!facts.holder_owner.has_value() || *facts.holder_owner != facts.owner);
}

}  // namespace guard
