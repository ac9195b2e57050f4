/* The targets sit at a quarter and three quarters of the screen, so along each diagonal the screen's
   corner lies beyond a target by half the distance between the two targets.

   Raw values may come from anywhere in the signed 32-bit range. Differences and sums are therefore
   formed in 64 bits, where they cannot overflow, and each extrapolated corner is clamped to the
   32-bit range. The edges are halves of sums of two stored corners and always fit. Wherever plain
   32-bit arithmetic would not overflow, the results are exactly its results. Divisions truncate
   toward zero. */
#include "calibdata.h"

static const LONGLONG c_llMinLong = -2147483647LL - 1;
static const LONGLONG c_llMaxLong = 2147483647LL;

/* Raw values when both targets of a pair read the same: no slope can be derived from them. */
static const LONG c_lEqualFirst = 0;
static const LONG c_lEqualSecond = 0x1FFF;

static LONG ClampLong(LONGLONG llValue)
{
    if (llValue < c_llMinLong)
        return (LONG)c_llMinLong;
    if (llValue > c_llMaxLong)
        return (LONG)c_llMaxLong;
    return (LONG)llValue;
}

static LONG HalfSum(LONG lA, LONG lB)
{
    return (LONG)(((LONGLONG)lA + (LONGLONG)lB) / 2);
}

/* From the raw values u and v of a pair's two targets, the raw values at the screen corners beyond
   them: first beyond u, second beyond v. */
static void Extrapolate(LONG lU, LONG lV, LONG *plFirst, LONG *plSecond)
{
    LONGLONG llU = lU;
    LONGLONG llV = lV;
    LONGLONG llHalf;

    if (llV > llU) {
        llHalf = (llV - llU) / 2;
        *plFirst = ClampLong(llU - llHalf);
        *plSecond = ClampLong(llV + llHalf);
    } else if (llV < llU) {
        llHalf = (llU - llV) / 2;
        *plFirst = ClampLong(llU + llHalf);
        *plSecond = ClampLong(llV - llHalf);
    } else {
        *plFirst = c_lEqualFirst;
        *plSecond = c_lEqualSecond;
    }
}

/* One channel's two edges: a1, b1 from the pair (1, 2), a2, b2 from the pair (3, 4). The low edge
   joins a1 with the value of the pair (3, 4) on the same side. */
static void CombineEdges(LONG lA1, LONG lB1, LONG lA2, LONG lB2, LONG *plLo, LONG *plHi)
{
    BOOL bSameWay = (lB1 > lA1) == (lB2 > lA2);

    if (bSameWay) {
        *plLo = HalfSum(lA1, lA2);
        *plHi = HalfSum(lB1, lB2);
    } else {
        *plLo = HalfSum(lA1, lB2);
        *plHi = HalfSum(lB1, lA2);
    }
}

void ComputeCalibData(const POINT rgptRaw[CALIB_POINTS], CALIBDATA *pcd)
{
    Extrapolate(rgptRaw[0].x, rgptRaw[1].x, &pcd->ptTopLeft.x, &pcd->ptBottomRight.x);
    Extrapolate(rgptRaw[0].y, rgptRaw[1].y, &pcd->ptTopLeft.y, &pcd->ptBottomRight.y);
    Extrapolate(rgptRaw[2].x, rgptRaw[3].x, &pcd->ptBottomLeft.x, &pcd->ptTopRight.x);
    Extrapolate(rgptRaw[2].y, rgptRaw[3].y, &pcd->ptBottomLeft.y, &pcd->ptTopRight.y);

    CombineEdges(pcd->ptTopLeft.x, pcd->ptBottomRight.x, pcd->ptBottomLeft.x, pcd->ptTopRight.x, &pcd->xLeft,
                 &pcd->xRight);
    CombineEdges(pcd->ptTopLeft.y, pcd->ptBottomRight.y, pcd->ptBottomLeft.y, pcd->ptTopRight.y, &pcd->yTop,
                 &pcd->yBottom);
}
