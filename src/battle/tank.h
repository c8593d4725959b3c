// The two tanks: where they stand on the dirt mask, how they tilt, slide, drop, fly and drive,
// the hit test that projectiles run against them, and the list the match keeps them in. Every
// field but the three image pointers is simulation state that both computers of a network game
// must keep bit for bit alike; drawing changes none of it.
#pragma once
#include "platform/linkedlist.h"
#include "platform/mathutil.h"

#include <cstdint>

struct Image;

enum TankMode : int32_t
{
    TANK_RESTING = 1, // on the ground; settle checks every 0.02 s
    TANK_THROWN = 2,  // ballistic flight
};

constexpr int32_t kTankHistorySize = 50;
constexpr double kTankSettleInterval = 0.02;

struct Tank
{
    int32_t mode;
    int32_t m_index;
    double x, y;        // the base point: the centre column and the ground row it stands on
    double m_vx, m_vy;  // pixels per 1/50 s
    double m_bodyAngle; // 0 level; the tank's up direction is m_bodyAngle - 90
    double m_barrelAngle;
    double m_power;
    int32_t m_colour;
    double m_centreX, m_centreY; // the hit centre, 8 px up from the base point
    double m_settleTimer;
    int32_t m_weapon;
    int32_t m_movesLeft;
    int32_t m_driving;
    int32_t m_driveStep;
    double m_driveElapsed, m_driveInterval, m_driveTime, m_driveDuration;
    Image* m_bodyImage;
    Image* m_bodyOverlay;
    Image* m_barrelImage;
    int32_t sliding;
    int32_t slidefall;
    double m_damagePeriod, m_damageTimer, m_pendingDamage;
    int32_t m_historyCount, m_historyPos;
    int32_t m_historyX[kTankHistorySize];
    int32_t m_historyY[kTankHistorySize];

    Tank();

    void ResetMotion();
    int PlaceAtColumn(int32_t column);
    // One simulation step of dt seconds.
    void Update(double dt);
    void Settle();
    void Throw(double angle, double magnitude);
    void UpdateFlight(double dt);
    void StartDrive(double rate, double duration, int32_t step);
    void DriveStep(int32_t step);
    void UpdateBodyAngle();
    bool IsCovered() const;
    bool IsBuried() const;

    // Geometry of the barrel, for shots, the trigger language and drawing.
    double BarrelPivotX() const;
    double BarrelPivotY() const;
    int32_t BarrelWorldAngle() const;
    double BarrelTipX() const;
    double BarrelTipY() const;

    // Into the back buffer locked for this frame, in the screen's format.
    void Draw(uint8_t* target, int32_t pitch);

    // 2 when (px, py) lies inside the tank's body or barrel outline, else 0.
    static int DeflectProjectile(const Tank& tank, double px, double py);
};

// The box around the hit centre that holds the tank's whole outline: most points tested
// against a tank lie outside it.
inline bool nearTankOutline(const Tank& tank, double px, double py)
{
    const double cx = tank.m_centreX, cy = tank.m_centreY;
    return cx - 20 <= px && px <= cx + 20 && cy - 20 <= py && py <= cy + 20;
}

// A tank's body and barrel outlines in field pixels, for a caller that tests many points against
// a tank standing still.
struct TankOutline
{
    Point body[8];
    Point barrel[4];
    // What they were made from.
    double x, y, bodyAngle;
    int32_t barrelWorldAngle;
};
TankOutline tankOutline(const Tank& tank);
// True while the tank stands as it stood when the outline was made.
bool outlineHolds(const TankOutline& outline, const Tank& tank);
// The same answer as DeflectProjectile's 2 for a point inside the tank's box.
bool insideTankOutline(const TankOutline& outline, double px, double py);

// The first dirt row of the dirt run holding `row` in `column`, or of the next run below it.
int32_t groundRowAt(int32_t row, int32_t column);
// The ground's fall to the right across 2k + 1 columns around `column`.
double groundSlopeAt(int32_t row, int32_t column, int32_t k);

// Points the RasterTarget at the dirt mask, for the 8-bit raster helpers.
void targetDirtMask();

// The scoring of damage and the repainting of the play field: the shared battlefield helpers,
// which tests replace to record the calls; unset, pending damage is dropped and nothing is
// repainted.
extern void (*tankAwardHitPoints)(int32_t points, int32_t tankIndex);
extern void (*tankRestorePlayfield)(int32_t x, int32_t width, int32_t y, int32_t height);

// The tank list, in creation order: tank n belongs to player n.
extern LinkedList<Tank> tanks;
extern int32_t currentTankIndex; // whose turn it is

Tank* addTank();
void freeAllTanks();
Tank* tankByIndex(int32_t n);
int32_t tankCount();
Tank* currentTank();
void resetAllTankMotion();
void advanceTurn();
void drawAllTanks(uint8_t* target, int32_t pitch);
// True while a tank moves, drives or holds damage, and for 100 ms of the timer after that.
bool tanksStillMoving();
