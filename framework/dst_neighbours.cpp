// The Monte-Carlo truth expansion for the display (QVEXTR, QVEXJE) is defined
// by the DST package.
