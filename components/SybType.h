/*
 * The data types, records, handles and constants of the client libraries
 * (CS-Library, Client-Library and Bulk-Library), shared by Libcs.h, libct.h
 * and LibBlk.h.
 *
 * The header is plain C so that a C program written against the published
 * interface compiles against it; C++ callers get the same declarations plus
 * the table of server datatype names at the end. The handles are opaque: the
 * libraries keep their structures to themselves. Numeric values are this
 * implementation's own except where callers rely on them (return codes, the
 * datatype codes 0 to 24, the status and cursor-status bits, the isolation
 * levels 1 and 3).
 */
#ifndef CTLIB_SYBTYPE_H
#define CTLIB_SYBTYPE_H

/* Calling-convention markers that published client code writes on its
 * callbacks; they mean nothing on this platform. */
#define CS_PUBLIC
#define CS_STATIC static

/* ------------------------------------------------------------------------
 * Scalar types */

typedef int CS_INT;
typedef unsigned int CS_UINT;
typedef short CS_SMALLINT;
typedef unsigned short CS_USHORT;
typedef unsigned char CS_TINYINT;
typedef char CS_CHAR;
typedef unsigned char CS_BYTE;
typedef unsigned char CS_BIT;
typedef unsigned char CS_BINARY;
typedef unsigned char CS_TEXT;
typedef unsigned char CS_IMAGE;
typedef CS_INT CS_BOOL;
typedef void CS_VOID;
typedef CS_INT CS_RETCODE;
typedef CS_INT CS_MSGNUM;
typedef double CS_FLOAT;
typedef float CS_REAL;
typedef long CS_LONG;
typedef CS_CHAR CS_LONGCHAR;
typedef CS_BYTE CS_LONGBINARY;

/* ------------------------------------------------------------------------
 * Sizes */

#define CS_MAX_NAME 132     /* name fields of the records below */
#define CS_MAX_MSG 1024     /* message texts of the message records */
#define CS_SQLSTATE_SIZE 8  /* sqlstate fields, terminator included */
#define CS_MAX_NUMLEN 33    /* sign byte plus 32 magnitude bytes */
#define CS_MAX_PREC 77
#define CS_MIN_PREC 1
#define CS_DEF_PREC 18
#define CS_MAX_SCALE 77
#define CS_MIN_SCALE 0
#define CS_DEF_SCALE 0
#define CS_MAX_CHAR 256     /* text of CS_VARCHAR and CS_VARBINARY */

/* ------------------------------------------------------------------------
 * Records of the server datatypes */

/* Days since 1 January 1900 (negative before) and 1/300-second ticks since
 * midnight. */
typedef struct {
  CS_INT dtdays;
  CS_INT dttime;
} CS_DATETIME;

/* Days since 1 January 1900 and minutes since midnight. */
typedef struct {
  CS_USHORT days;
  CS_USHORT minutes;
} CS_DATETIME4;

/* The two halves of a 64-bit two's-complement count of 1/10000 units. */
typedef struct {
  CS_INT mnyhigh;
  CS_UINT mnylow;
} CS_MONEY;

/* A 32-bit count of 1/10000 units. */
typedef struct {
  CS_INT mny4;
} CS_MONEY4;

/* array[0] is the sign (0 positive, 1 negative); then the magnitude as
 * big-endian base-256 digits, as many as the precision needs. */
typedef struct {
  CS_BYTE precision;
  CS_BYTE scale;
  CS_BYTE array[CS_MAX_NUMLEN];
} CS_NUMERIC;
typedef CS_NUMERIC CS_DECIMAL;

typedef struct {
  CS_SMALLINT len;
  CS_CHAR str[CS_MAX_CHAR];
} CS_VARCHAR;

typedef struct {
  CS_SMALLINT len;
  CS_BYTE array[CS_MAX_CHAR];
} CS_VARBINARY;

/* ------------------------------------------------------------------------
 * Handles, opaque to callers */

typedef struct oc_context CS_CONTEXT;
typedef struct oc_locale CS_LOCALE;
typedef struct oc_connection CS_CONNECTION;
typedef struct oc_command CS_COMMAND;
typedef struct oc_blkdesc CS_BLKDESC;

/* ------------------------------------------------------------------------
 * The format record: describes a column, a parameter or a value to convert
 * or bind. */

typedef struct {
  CS_CHAR name[CS_MAX_NAME];
  CS_INT namelen;
  CS_INT datatype;
  CS_INT format;
  CS_INT maxlength;
  CS_INT scale;
  CS_INT precision;
  CS_INT status;
  CS_INT count;
  CS_INT usertype;
  CS_LOCALE *locale;
} CS_DATAFMT;

/* ------------------------------------------------------------------------
 * Message records */

/* A message of a server: its number, state and severity, the text (null
 * terminated, textlen its real length), the server's interfaces-file name,
 * and for an error inside a procedure the procedure name and line. */
typedef struct {
  CS_MSGNUM msgnumber;
  CS_INT state;
  CS_INT severity;
  CS_CHAR text[CS_MAX_MSG];
  CS_INT textlen;
  CS_CHAR svrname[CS_MAX_NAME];
  CS_INT svrnlen;
  CS_CHAR proc[CS_MAX_NAME];
  CS_INT proclen;
  CS_INT line;
  CS_INT status;
  CS_BYTE sqlstate[CS_SQLSTATE_SIZE];
  CS_INT sqlstatelen;
} CS_SERVERMSG;

/* Bits of CS_SERVERMSG.status */
#define CS_HASEED 0x1  /* extended error data follows the message */

/* A message of the client libraries themselves. msgnumber packs layer,
 * origin, severity and number (see CS_LAYER and its sisters in Libcs.h). */
typedef struct {
  CS_INT severity;
  CS_MSGNUM msgnumber;
  CS_CHAR msgstring[CS_MAX_MSG];
  CS_INT msgstringlen;
  CS_INT osnumber;
  CS_CHAR osstring[CS_MAX_MSG];
  CS_INT osstringlen;
  CS_INT status;
  CS_BYTE sqlstate[CS_SQLSTATE_SIZE];
  CS_INT sqlstatelen;
} CS_CLIENTMSG;

/* ------------------------------------------------------------------------
 * Callback signatures. A callback is installed as a CS_VOID pointer to one
 * of these and always returns CS_SUCCEED unless the connection should die. */

typedef CS_RETCODE (*CS_SERVERMSG_FUNC)(CS_CONTEXT *, CS_CONNECTION *,
                                        CS_SERVERMSG *);
typedef CS_RETCODE (*CS_CLIENTMSG_FUNC)(CS_CONTEXT *, CS_CONNECTION *,
                                        CS_CLIENTMSG *);
typedef CS_RETCODE (*CS_COMPLETION_FUNC)(CS_CONNECTION *, CS_COMMAND *,
                                         CS_INT, CS_RETCODE);
typedef CS_RETCODE (*CS_CSLIBMSG_FUNC)(CS_CONTEXT *, CS_CLIENTMSG *);

/* ------------------------------------------------------------------------
 * Return codes */

#define CS_SUCCEED 1
#define CS_FAIL 0
#define CS_MEM_ERROR (-1)
#define CS_PENDING (-2)
#define CS_QUIET (-3)
#define CS_BUSY (-4)
#define CS_INTERRUPT (-5)
#define CS_BLK_HAS_TEXT (-6)
#define CS_CONTINUE (-7)
#define CS_FATAL (-8)
#define CS_CANCELED (-202)
#define CS_ROW_FAIL (-203)
#define CS_END_DATA (-204)
#define CS_END_RESULTS (-205)
#define CS_END_ITEM (-206)
#define CS_NOMSG (-207)
#define CS_TIMED_OUT (-208)

/* ------------------------------------------------------------------------
 * Booleans, lengths and markers */

#define CS_TRUE 1
#define CS_FALSE 0
#define CS_UNUSED (-99999)   /* an argument the call does not read */
#define CS_NULLTERM (-9)     /* the text ends at its first zero byte */
#define CS_NO_LIMIT (-9999)  /* no time or count limit */
#define CS_WILDCARD (-99998)

/* Behaviour levels of cs_ctx_alloc, ct_init and blk_alloc. */
#define CS_VERSION_100 112
#define BLK_VERSION_100 CS_VERSION_100

/* ------------------------------------------------------------------------
 * Actions of the property and diagnostic calls */

#define CS_GET 33
#define CS_SET 34
#define CS_CLEAR 35
#define CS_INIT 36
#define CS_STATUS 37
#define CS_MSGLIMIT 38
#define CS_SUPPORTED 40

/* ------------------------------------------------------------------------
 * Callback kinds (ct_callback; CS_MESSAGE_CB is a cs_config property) */

#define CS_COMPLETION_CB 1
#define CS_SERVERMSG_CB 2
#define CS_CLIENTMSG_CB 3

/* ------------------------------------------------------------------------
 * Properties of cs_config, ct_config, ct_con_props and ct_cmd_props */

#define CS_USERNAME 9100
#define CS_PASSWORD 9101
#define CS_APPNAME 9102
#define CS_HOSTNAME 9103
#define CS_LOGIN_STATUS 9104
#define CS_PACKETSIZE 9107
#define CS_USERDATA 9108
#define CS_TEXTLIMIT 9112
#define CS_HIDDEN_KEYS 9113
#define CS_VERSION 9114
#define CS_IFILE 9115
#define CS_TIMEOUT 9117
#define CS_MAX_CONNECT 9118
#define CS_MESSAGE_CB 9119
#define CS_EXPOSE_FMTS 9120
#define CS_EXTRA_INF 9121
#define CS_BULK_LOGIN 9124
#define CS_LOC_PROP 9125
#define CS_CUR_STATUS 9126
#define CS_CUR_ID 9127
#define CS_CUR_NAME 9128
#define CS_CUR_ROWCOUNT 9129
#define CS_DIAG_TIMEOUT 9132
#define CS_SEC_ENCRYPTION 9135
#define CS_SEC_NEGOTIATE 9137
#define CS_SEC_EXTENDED_ENCRYPTION 9138
#define CS_NO_TRUNCATE 9142
#define CS_CON_STATUS 9143
#define CS_VER_STRING 9144
#define CS_ASYNC_NOTIFS 9145
#define CS_SERVERNAME 9146

/* Locale items of cs_locale */
#define CS_SYB_LANG 8
#define CS_SYB_CHARSET 9
#define CS_SYB_SORTORDER 10

/* ------------------------------------------------------------------------
 * Datatype codes, in the order callers index their name tables by */

#define CS_ILLEGAL_TYPE (-1)
#define CS_CHAR_TYPE 0
#define CS_BINARY_TYPE 1
#define CS_LONGCHAR_TYPE 2
#define CS_LONGBINARY_TYPE 3
#define CS_TEXT_TYPE 4
#define CS_IMAGE_TYPE 5
#define CS_TINYINT_TYPE 6
#define CS_SMALLINT_TYPE 7
#define CS_INT_TYPE 8
#define CS_REAL_TYPE 9
#define CS_FLOAT_TYPE 10
#define CS_BIT_TYPE 11
#define CS_DATETIME_TYPE 12
#define CS_DATETIME4_TYPE 13
#define CS_MONEY_TYPE 14
#define CS_MONEY4_TYPE 15
#define CS_NUMERIC_TYPE 16
#define CS_DECIMAL_TYPE 17
#define CS_VARCHAR_TYPE 18
#define CS_VARBINARY_TYPE 19
#define CS_LONG_TYPE 20
#define CS_SENSITIVITY_TYPE 21
#define CS_BOUNDARY_TYPE 22
#define CS_VOID_TYPE 23
#define CS_USHORT_TYPE 24

/* ------------------------------------------------------------------------
 * The format word of CS_DATAFMT */

#define CS_FMT_UNUSED 0x0
#define CS_FMT_NULLTERM 0x1
#define CS_FMT_PADNULL 0x2
#define CS_FMT_PADBLANK 0x4
#define CS_FMT_JUSTIFY_RT 0x8

/* ------------------------------------------------------------------------
 * The status word of CS_DATAFMT: column and parameter status bits */

#define CS_HIDDEN 0x1
#define CS_KEY 0x2
#define CS_VERSION_KEY 0x4
#define CS_NODATA 0x8
#define CS_UPDATABLE 0x10
#define CS_CANBENULL 0x20
#define CS_DESCIN 0x40
#define CS_DESCOUT 0x80
#define CS_INPUTVALUE 0x100
#define CS_UPDATECOL 0x200
#define CS_RETURN 0x400
#define CS_TIMESTAMP 0x2000
#define CS_NODEFAULT 0x4000
#define CS_IDENTITY 0x8000

/* ------------------------------------------------------------------------
 * Cursor status bits (CS_CUR_STATUS) */

#define CS_CURSTAT_NONE 0x0
#define CS_CURSTAT_DECLARED 0x1
#define CS_CURSTAT_OPEN 0x2
#define CS_CURSTAT_CLOSED 0x4
#define CS_CURSTAT_RDONLY 0x8
#define CS_CURSTAT_UPDATABLE 0x10
#define CS_CURSTAT_ROWCOUNT 0x20
#define CS_CURSTAT_DEALLOC 0x40

/* ------------------------------------------------------------------------
 * Commands (ct_command, ct_cursor, ct_dynamic) and their options */

#define CS_LANG_CMD 148
#define CS_RPC_CMD 149
/* ct_command options: more text follows, or the text is complete. */
#define CS_MORE 16
#define CS_END 17

#define CS_CURSOR_DECLARE 700
#define CS_CURSOR_OPEN 701
#define CS_CURSOR_ROWS 702
#define CS_CURSOR_UPDATE 703
#define CS_CURSOR_DELETE 704
#define CS_CURSOR_CLOSE 705
#define CS_CURSOR_DEALLOC 706
#define CS_CURSOR_OPTION 707

#define CS_PREPARE 717
#define CS_EXECUTE 718
#define CS_DESCRIBE_INPUT 720
#define CS_DESCRIBE_OUTPUT 721
#define CS_DEALLOC 711  /* a ct_dynamic type and a ct_cursor close option */

#define CS_FOR_UPDATE 0x1
#define CS_READ_ONLY 0x2

/* ------------------------------------------------------------------------
 * Result types of ct_results */

#define CS_ROW_RESULT 4040
#define CS_CURSOR_RESULT 4041
#define CS_PARAM_RESULT 4042
#define CS_STATUS_RESULT 4043
#define CS_MSG_RESULT 4044
#define CS_COMPUTE_RESULT 4045
#define CS_CMD_DONE 4046
#define CS_CMD_SUCCEED 4047
#define CS_CMD_FAIL 4048
#define CS_ROWFMT_RESULT 4049
#define CS_COMPUTEFMT_RESULT 4050
#define CS_DESCRIBE_RESULT 4051

/* Items of ct_res_info */
#define CS_ROW_COUNT 800
#define CS_CMD_NUMBER 801
#define CS_NUMDATA 803
#define CS_NUM_COMPUTES 805
#define CS_MSGTYPE 806
#define CS_BROWSE_INFO 807
#define CS_TRANS_STATE 808

/* ------------------------------------------------------------------------
 * Cancels, closes and exits */

#define CS_CANCEL_CURRENT 6000
#define CS_CANCEL_ALL 6001
#define CS_CANCEL_ATTN 6002
#define CS_FORCE_EXIT 300
#define CS_FORCE_CLOSE 301

/* ------------------------------------------------------------------------
 * Inline diagnostics (ct_diag) */

#define CS_CLIENTMSG_TYPE 4700
#define CS_SERVERMSG_TYPE 4701
#define CS_ALLMSG_TYPE 4702

/* Severities of client messages (CS_CLIENTMSG.severity) */
#define CS_SV_INFORM 0
#define CS_SV_CONFIG_FAIL 1
#define CS_SV_RETRY_FAIL 2
#define CS_SV_API_FAIL 3
#define CS_SV_RESOURCE_FAIL 4
#define CS_SV_COMM_FAIL 5
#define CS_SV_INTERNAL_FAIL 6
#define CS_SV_FATAL 7

/* ------------------------------------------------------------------------
 * Server options (ct_options) */

#define CS_OPT_DATEFIRST 5001
#define CS_OPT_TEXTSIZE 5002
#define CS_OPT_STATS_TIME 5003
#define CS_OPT_STATS_IO 5004
#define CS_OPT_ROWCOUNT 5005
#define CS_OPT_DATEFORMAT 5007
#define CS_OPT_ISOLATION 5008
#define CS_OPT_SHOWPLAN 5013
#define CS_OPT_NOEXEC 5014
#define CS_OPT_ARITHIGNORE 5015
#define CS_OPT_TRUNCIGNORE 5016
#define CS_OPT_ARITHABORT 5017
#define CS_OPT_PARSEONLY 5018
#define CS_OPT_NOCOUNT 5021
#define CS_OPT_FORCEPLAN 5023
#define CS_OPT_FORMATONLY 5024
#define CS_OPT_CHAINXACTS 5025
#define CS_OPT_CURCLOSEONXACT 5026
#define CS_OPT_FIPSFLAG 5027
#define CS_OPT_IDENTITYON 5029
#define CS_OPT_IDENTITYOFF 5032
#define CS_OPT_ANSINULL 5034
#define CS_OPT_QUOTED_IDENT 5035
#define CS_OPT_ANSIPERM 5036
#define CS_OPT_STR_RTRUNC 5037

/* Isolation levels: the option value is the level's own number. */
#define CS_OPT_LEVEL0 0
#define CS_OPT_LEVEL1 1
#define CS_OPT_LEVEL2 2
#define CS_OPT_LEVEL3 3

/* ------------------------------------------------------------------------
 * Debugging (ct_debug): operations and flags */

#define CS_SET_FLAG 1700
#define CS_CLEAR_FLAG 1701
#define CS_SET_DBG_FILE 1702
#define CS_SET_PROTOCOL_FILE 1703

#define CS_DBG_ALL 0x1
#define CS_DBG_ASYNC 0x2
#define CS_DBG_ERROR 0x4
#define CS_DBG_MEM 0x8
#define CS_DBG_PROTOCOL 0x10
#define CS_DBG_PROTOCOL_STATES 0x20
#define CS_DBG_API_STATES 0x40
#define CS_DBG_DIAG 0x80
#define CS_DBG_NETWORK 0x100
#define CS_DBG_API_LOGCALL 0x200

/* ------------------------------------------------------------------------
 * Bulk copy (blk_init directions, blk_done kinds) */

#define CS_BLK_IN 1
#define CS_BLK_OUT 2
#define CS_BLK_BATCH 1
#define CS_BLK_ALL 2
#define CS_BLK_CANCEL 3

#ifdef __cplusplus
#include <string>

class TMemoryStream;

/* The description of one result column, copied from the CS_DATAFMT that
 * ct_describe or blk_describe filled. Components that describe a result set
 * of n columns hold n + 1 of these and use entries 1 to n, the column numbers
 * of ct_describe; entry 0 is never used. */
struct CS_COLUMN_DATA {
  std::string Name;     /* the described name up to its first zero, at most 30 bytes */
  CS_INT NameLen = 0;
  CS_INT MaxLength = 0; /* as described, before any binding changes it */
  CS_INT Scale = 0;
  CS_INT Precision = 0;
  CS_INT DataType = 0;  /* the index into CSTypeNames */
  CS_INT Format = 0;    /* for a column bound as text, the text format of the binding */
  CS_INT UserType = 0;
  CS_INT Status = 0;    /* CS_CANBENULL, CS_TIMESTAMP, CS_IDENTITY, ... */
};

/* The value of one result column. Buffer and NativeBuffer belong to the
 * component that bound them; Stream, in the query's text and image mode, is
 * owned by the query's list of streams and only borrowed here. */
struct CS_RECORD_DATA {
  CS_SMALLINT Indicator = 0; /* -1 for a NULL value */
  CS_CHAR *Buffer = nullptr; /* zero-terminated text */
  CS_VOID *NativeBuffer = nullptr;
  std::string Text;          /* the value as the component delivers it */
  CS_INT DataLength = 0;     /* copied length of the last fetch */
  CS_INT TextLength = 0;     /* the longest text the binding holds */
  TMemoryStream *Stream = nullptr;
};

/* The server datatype names, indexed by the datatype codes 0 to 22. The
 * components compare these lower-case texts exactly. */
inline constexpr int CSTypeNameCount = 23;
inline constexpr const char *CSTypeNames[CSTypeNameCount] = {
    "char",     "binary",        "char",      "binary",   "text",
    "image",    "tinyint",       "smallint",  "int",      "real",
    "float",    "bit",           "datetime",  "smalldatetime",
    "money",    "smallmoney",    "numeric",   "decimal",  "varchar",
    "varbinary", "int",          "sensitivity", "sensitivity_boundry"};

/* The type name of a datatype code: "illegal" for CS_ILLEGAL_TYPE, "unknown"
 * for CS_VOID_TYPE and CS_USHORT_TYPE, the CSTypeNames entry for 0 to 22 and
 * "unknown/illegal" for any other code. */
inline const char *CSTypeName(CS_INT datatype) {
  if (datatype == CS_ILLEGAL_TYPE) return "illegal";
  if (datatype == CS_VOID_TYPE || datatype == CS_USHORT_TYPE) return "unknown";
  if (datatype >= 0 && datatype < CSTypeNameCount) return CSTypeNames[datatype];
  return "unknown/illegal";
}

/* The display width of a described column: the characters its value takes
 * as text, never less than the length of its name. Character and text
 * columns are not capped; binary ones take two characters a byte and two
 * more, within the larger of 1024 and their maximum length. */
inline CS_INT CSDisplayLength(CS_INT datatype, CS_INT maxlength, CS_INT namelen) {
  CS_INT width;
  switch (datatype) {
    case CS_CHAR_TYPE:
    case CS_TEXT_TYPE:
    case CS_IMAGE_TYPE:
    case CS_VARCHAR_TYPE: width = maxlength; break;
    case CS_BINARY_TYPE:
    case CS_VARBINARY_TYPE: {
      const long long doubled = 2LL * maxlength + 2;
      const long long cap = maxlength > 1024 ? maxlength : 1024;
      width = static_cast<CS_INT>(doubled < cap ? doubled : cap);
      break;
    }
    case CS_TINYINT_TYPE:
    case CS_BIT_TYPE: width = 3; break;
    case CS_SMALLINT_TYPE: width = 6; break;
    case CS_INT_TYPE: width = 11; break;
    case CS_REAL_TYPE:
    case CS_FLOAT_TYPE:
    case CS_MONEY_TYPE:
    case CS_MONEY4_TYPE: width = 24; break;
    case CS_DATETIME_TYPE:
    case CS_DATETIME4_TYPE: width = 30; break;
    case CS_NUMERIC_TYPE:
    case CS_DECIMAL_TYPE: width = 79; break;
    default: width = 12; break;
  }
  return width > namelen ? width : namelen;
}
inline CS_INT CSDisplayLength(const CS_DATAFMT &fmt) {
  return CSDisplayLength(fmt.datatype, fmt.maxlength, fmt.namelen);
}
#endif

#endif /* CTLIB_SYBTYPE_H */
