// The game protocol: message catalogue, the receive thread and its ring, the dispatcher, the
// lobby handshake (join, slots, names, characters, race settings, start) and leaving.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/player_struct.h"

#define NET_MSG_JOIN_REQ 0xFFF00020u
#define NET_MSG_SLOT_ASSIGN 0xFFF00010u
#define NET_MSG_PEER_NAME 0xFFF00050u
#define NET_MSG_LEAVE 0xFFF00060u
#define NET_MSG_CHAR_CHANGE 0xFFF00040u
#define NET_MSG_LOBBY_CONFIG 0xFFF02000u
#define NET_MSG_CHAT_LINE 0xFFF01000u
#define NET_MSG_START_GAME 0xFFF00030u
#define NET_MSG_START_ACK 0xFFF00035u
#define NET_MSG_LEVEL_READY 0xFFF00070u
#define NET_MSG_LEVEL_GO 0xFFF00080u
#define NET_MSG_SNAPSHOT 0xFFF0005Fu
#define NET_MSG_CLIENT_STATE 0xFFF0006Fu
#define NET_MSG_ALIVE 0xFFF0004Fu
#define NET_MSG_END_OF_RACE 0xFFF0003Fu

// 3: racer records are predicted bit streams (net_delta); a peer of another version sends
// records this one cannot read, so they are left alone.
#define NET_PROTOCOL_VERSION 3
#define NET_MAX_MESSAGE 512
#define NET_QUEUE_SIZE 64
#define NET_NAME_BYTES 33
#define NET_PLATFORM_BYTES 16
#define NET_DECORATION_BYTES 100
#define NET_LOBBY_ENTRY_BYTES 200
#define NET_BALLOON_WORDS 17
// Byte offset of the placement words in the race settings record.
#define NET_BALLOON_WORDS_OFFSET 12

// One received datagram in the ring.
struct NetPacket {
    uint8_t data[NET_MAX_MESSAGE];
    int len;
    int from_slot;
};

// Why the dispatcher dropped a datagram (each counted).
enum NetDropReason {
    NET_DROP_SHORT,           // shorter than its message's layout
    NET_DROP_OVERSIZED,       // longer than its message or than 512 bytes
    NET_DROP_UNKNOWN_ID,
    NET_DROP_NO_SLOT,         // a sender holding no slot sent anything but a join request
    NET_DROP_WRONG_PEER,      // a message this role never takes, or about another peer's slot
    NET_DROP_RANGE,           // a slot, character, track, index or count out of range
    NET_DROP_BAD_TEXT,        // a name or platform without its terminator
    NET_DROP_STALE,           // an old or repeated sequence number
    NET_DROP_UNDECODABLE,     // a racer record that did not decode
    NET_DROP_VERSION,         // racer records of another protocol version
    NET_DROP_QUEUE_FULL,
    NET_DROP_REASONS
};

// Session globals (written by the dispatcher and the session functions on the game thread).
extern int g_currentPlayerIdx;
extern int g_netReceivedLobbyData;
extern int g_netLobbyPlayerSlot;
extern int g_netTrackIndex;
extern int g_netRaceSubModeIndex;
extern int g_netWeatherType;
extern int g_netPlayerMode;
extern int g_netSessionFrame;
extern int g_gameDataPacketFrame;
extern uint8_t g_netPlayerDecorations[4][NET_DECORATION_BYTES];
extern uint8_t g_lobbyPlayerData[4][NET_LOBBY_ENTRY_BYTES];
// The lobby's own racer (its charId is the character this machine announces).
extern Player g_menuPlayer;

// Receive thread: starts with an empty ring / stops and joins.
void NetRecvThread_Start();
void StartNetworkThread();
void NetRecvThread_Stop();
int NetRecvThread_Running();
// CPU time the receive threads of this process used, counted when each stopped (ns).
uint64_t NetRecvThreadCpuNs();
// Drains the ring (or the socket when no thread runs) and acts on every message; ends with
// the client's host-silence check. Every lobby and race frame, and in the waiting loops.
void ApplyNetworkPlayerState();
// Acts on one datagram as if it had come from from_slot (the dispatcher; tests and fuzzing).
void NetDispatchMessage(const uint8_t* data, int len, int from_slot);
// Host: to every client; client: to the host once it holds a slot.
void SendNetworkPacket(const void* data, int len);
// Host: to every client; client: to the host.
void UpdateNetworkSync(const void* data, int len);
// Announces the local character.
void EnumNetworkSessions(int flag);
// Host: starts the game (the lobby's start key). Client: the common part runs on START_GAME.
void InitNetworkGame();
// Host: opens the session on port (receive thread started). 0 or -1.
int CreateNetworkSession(int port);
// Client: joins host_ip:port (receive thread started). 0 or -1.
int JoinNetworkSession(const char* host_ip, int port);
// Client: the join request, with this machine's name (repeated until a slot arrives).
void SendJoinRequest(const char* name);
// Host: the race settings record to every client (every 64 lobby frames).
void SendLobbyConfig();
// Fills the race settings record's balloon placement words from the random stream.
void NetBuildBalloonPlacement(uint8_t* record);
int NetHaveSlotAssign();
// The host went silent: the slot is no longer ours.
void NetClearSlotAssign();
int NetStartAckMask();
// Leaves the session: a client with a slot says so; the thread stops and the transport closes.
void CloseDirectPlaySession();

// Slot directory.
void net_set_slot_name(int slot, const char* name);
const char* net_get_slot_name(int slot);
void net_set_slot_platform(int slot, const char* platform, int region);
const char* net_get_slot_platform(int slot);
int net_get_slot_region(int slot);
void net_deco_set_name(uint8_t* entry, const char* name);
void net_apply_char_id(int slot, int charId);

int IsDirectPlayAvailable();
int OpenNetworkSession(int x);
void CloseDirectPlayLobby();

// Dropped datagrams, per reason and in all.
uint64_t NetDropCount(int reason);
uint64_t NetDropTotal();
void NetResetDropCounts();
void NetCountDrop(int reason);

// Little-endian helpers shared by the protocol modules.
void NetPutU32(uint8_t* b, uint32_t v);
void NetPutU16(uint8_t* b, uint16_t v);
uint32_t NetGetU32(const uint8_t* b);
uint16_t NetGetU16(const uint8_t* b);
