<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>BackupList</name>
    <message>
        <source>%1: cannot be read: %2</source>
        <translation>%1: cannot be read: %2</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 bytes</translation>
    </message>
    <message>
        <source>%1: %2: unfinished, a run was interrupted while writing it (the next run removes it)</source>
        <translation>%1: %2: unfinished, a run was interrupted while writing it (the next run removes it)</translation>
    </message>
    <message>
        <source>%1: %2: no backup of one of the four databases (a backup is named &lt;database&gt;-v&lt;version&gt;-&lt;yyyyMMdd-HHmmss&gt;.db)</source>
        <translation>%1: %2: no backup of one of the four databases (a backup is named &lt;database&gt;-v&lt;version&gt;-&lt;yyyyMMdd-HHmmss&gt;.db)</translation>
    </message>
    <message>
        <source>at an unknown time</source>
        <translation>at an unknown time</translation>
    </message>
    <message>
        <source>%1: %2, taken %3, %4: no backup, but %2 itself under a second name (a restore was interrupted; the next run removes it)</source>
        <translation>%1: %2, taken %3, %4: no backup, but %2 itself under a second name (a restore was interrupted; the next run removes it)</translation>
    </message>
    <message>
        <source>version %1</source>
        <translation>version %1</translation>
    </message>
    <message>
        <source>version unknown</source>
        <translation>version unknown</translation>
    </message>
    <message>
        <source>%1: %2, %3, taken %4, %5: %6</source>
        <translation>%1: %2, %3, taken %4, %5: %6</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>ok</translation>
    </message>
    <message>
        <source>it does not open (%1)</source>
        <translation>it does not open (%1)</translation>
    </message>
    <message>
        <source>its quick_check cannot run (%1)</source>
        <translation>its quick_check cannot run (%1)</translation>
    </message>
    <message>
        <source>its quick_check fails (%1)</source>
        <translation>its quick_check fails (%1)</translation>
    </message>
    <message>
        <source>it records version %1, its name says version %2</source>
        <translation>it records version %1, its name says version %2</translation>
    </message>
    <message>
        <source>no backups in %1</source>
        <translation>no backups in %1</translation>
    </message>
    <message>
        <source>every file in %1 checks out (%2 files)</source>
        <translation>every file in %1 checks out (%2 files)</translation>
    </message>
    <message>
        <source>%1 of %2 files in %3 do not check out</source>
        <translation>%1 of %2 files in %3 do not check out</translation>
    </message>
    <message>
        <source>Outcome: %1 (exit status %2)</source>
        <translation>Outcome: %1 (exit status %2)</translation>
    </message>
    <message>
        <source>%1: %2, not a regular file</source>
        <translation>%1: %2, not a regular file</translation>
    </message>
    <message>
        <source>%1 is %2, not a folder of backups</source>
        <translation>%1 is %2, not a folder of backups</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>dbupdate (LabCore) %1
</source>
        <translation>dbupdate (LabCore) %1
</translation>
    </message>
    <message>
        <source>dbupdate: --restore needs the backup to restore, for example
  dbupdate --restore backup/data-v2-20261211-124016.db
(dbupdate --list-backups lists them); nothing restored
</source>
        <translation>dbupdate: --restore needs the backup to restore, for example
  dbupdate --restore backup/data-v2-20261211-124016.db
(dbupdate --list-backups lists them); nothing restored
</translation>
    </message>
    <message>
        <source>dbupdate: &quot;%1&quot; is not an option; it names the log file (options: --help, --version, --check, --verify, --list-backups, --restore, --compact)
</source>
        <translation>dbupdate: &quot;%1&quot; is not an option; it names the log file (options: --help, --version, --check, --verify, --list-backups, --restore, --compact)
</translation>
    </message>
    <message>
        <source>Usage: dbupdate [LOG-FILE [TRANSLATION...]]
       dbupdate --check | --verify | --list-backups [TRANSLATION...]
       dbupdate --restore BACKUP [TRANSLATION...]
       dbupdate --compact [TRANSLATION...]
       dbupdate --help | --version

Brings the workstation&apos;s databases in the current folder to their current
versions, in this order: profile.db (version 4), data.db (3), qc.db,
syslog.db (1). Run it in the workstation&apos;s working directory before the
workstation application starts.

Arguments:
  LOG-FILE      the file the messages are appended to (each failed statement
                is one &quot;Warning:&quot; line); without it they go to the standard
                error stream. It is also tried as a translation name.
  TRANSLATION   a translation of the program&apos;s texts, by name (dbupdate_en)
                or path without &quot;.qm&quot;; a name is looked up in &quot;.&quot;, &quot;..&quot;,
                Qt&apos;s translations folder, then ../share/labcore/translations
                beside the program. A name found nowhere gets a warning
                line and the texts stay in Chinese.

Options, recognised only as the first argument:
  --help        show this text; touches nothing
  --version     show the version; touches nothing
  --check       show each database&apos;s version, its current version and what
                a run would do; opens the databases for reading only and
                creates or changes nothing (no log, lock or backup); a database
                newer than this program is named as such
  --verify      check that each database is sound: SQLite&apos;s full integrity
                check, its foreign key check and the version against this
                program&apos;s; reads only, like --check
  --list-backups
                one line per file in backup/: its database, the version it
                records, when it was taken, its size and &quot;ok&quot; or why not
                (it does not open, its quick_check fails, its version is
                not the one its name gives); reads only
  --restore BACKUP
                put BACKUP (a file named like those in backup/) in place of
                its database, after keeping that database as a backup of its
                own; refused when the backup does not check out, another
                dbupdate runs or another program holds the database. The
                replacement is atomic; if interrupted, run it again
  --compact     give the free space inside the databases back to the disk
                (SQLite&apos;s VACUUM) for each one whose free pages are more than
                a quarter of it; the others are left as they are. Shows each
                database&apos;s size before and after. Refused, with nothing
                changed, when another dbupdate runs, another program holds a
                database or the disk lacks the space it needs (about the
                database&apos;s size again). Safe to interrupt: a database is
                either compacted or as it was
Any other first argument, even one that starts with &quot;--&quot;, names the log file.

Exit status:
  0  every database was upgraded or was already up to date
  1  an upgrade failed or could not start (see the log); the databases
     after it were not touched. A database newer than this program
     (profile.db above 4, data.db above 3, syslog.db above 1) is refused
     before any database is changed, and so is a run for which the disk
     lacks the space (backup, journal and copies: up to three times a
     database&apos;s size)
With --check:
  0  nothing to upgrade
  1  a database cannot be read (or is in use by another program), or is
     newer than this program, or the disk lacks the space for the upgrade
  2  an upgrade is pending (a run would upgrade or create a database)
With --verify: 0 every database is sound and current, 1 otherwise
With --list-backups: 0 every file in backup/ checks out, 1 otherwise
With --restore: 0 restored, 1 nothing restored (the line says why)
With --compact: 0 done, 1 refused or stopped (the line says why)

At the end of a run the standard output shows one line per database (its
versions, the backup written, the number of failed statements, free space
above half of the file), the outcome and the log file; on a terminal, a step that takes longer than a
second shows its progress.

Files in the current folder:
  dbupdate.lock  held while the program runs; a second dbupdate started in
                 the same folder waits 3 seconds, then ends with status 1
  backup/&lt;name&gt;-v&lt;old version&gt;-&lt;yyyyMMdd-HHmmss&gt;.db
                 a copy of each database taken before it is changed; the
                 program never deletes one
  LOG-FILE       appended to, never truncated
  profile.db, data.db, qc.db, syslog.db
                 a missing database is created
</source>
        <translation>Usage: dbupdate [LOG-FILE [TRANSLATION...]]
       dbupdate --check | --verify | --list-backups [TRANSLATION...]
       dbupdate --restore BACKUP [TRANSLATION...]
       dbupdate --compact [TRANSLATION...]
       dbupdate --help | --version

Brings the workstation&apos;s databases in the current folder to their current
versions, in this order: profile.db (version 4), data.db (3), qc.db,
syslog.db (1). Run it in the workstation&apos;s working directory before the
workstation application starts.

Arguments:
  LOG-FILE      the file the messages are appended to (each failed statement
                is one &quot;Warning:&quot; line); without it they go to the standard
                error stream. It is also tried as a translation name.
  TRANSLATION   a translation of the program&apos;s texts, by name (dbupdate_en)
                or path without &quot;.qm&quot;; a name is looked up in &quot;.&quot;, &quot;..&quot;,
                Qt&apos;s translations folder, then ../share/labcore/translations
                beside the program. A name found nowhere gets a warning
                line and the texts stay in Chinese.

Options, recognised only as the first argument:
  --help        show this text; touches nothing
  --version     show the version; touches nothing
  --check       show each database&apos;s version, its current version and what
                a run would do; opens the databases for reading only and
                creates or changes nothing (no log, lock or backup); a database
                newer than this program is named as such
  --verify      check that each database is sound: SQLite&apos;s full integrity
                check, its foreign key check and the version against this
                program&apos;s; reads only, like --check
  --list-backups
                one line per file in backup/: its database, the version it
                records, when it was taken, its size and &quot;ok&quot; or why not
                (it does not open, its quick_check fails, its version is
                not the one its name gives); reads only
  --restore BACKUP
                put BACKUP (a file named like those in backup/) in place of
                its database, after keeping that database as a backup of its
                own; refused when the backup does not check out, another
                dbupdate runs or another program holds the database. The
                replacement is atomic; if interrupted, run it again
  --compact     give the free space inside the databases back to the disk
                (SQLite&apos;s VACUUM) for each one whose free pages are more than
                a quarter of it; the others are left as they are. Shows each
                database&apos;s size before and after. Refused, with nothing
                changed, when another dbupdate runs, another program holds a
                database or the disk lacks the space it needs (about the
                database&apos;s size again). Safe to interrupt: a database is
                either compacted or as it was
Any other first argument, even one that starts with &quot;--&quot;, names the log file.

Exit status:
  0  every database was upgraded or was already up to date
  1  an upgrade failed or could not start (see the log); the databases
     after it were not touched. A database newer than this program
     (profile.db above 4, data.db above 3, syslog.db above 1) is refused
     before any database is changed, and so is a run for which the disk
     lacks the space (backup, journal and copies: up to three times a
     database&apos;s size)
With --check:
  0  nothing to upgrade
  1  a database cannot be read (or is in use by another program), or is
     newer than this program, or the disk lacks the space for the upgrade
  2  an upgrade is pending (a run would upgrade or create a database)
With --verify: 0 every database is sound and current, 1 otherwise
With --list-backups: 0 every file in backup/ checks out, 1 otherwise
With --restore: 0 restored, 1 nothing restored (the line says why)
With --compact: 0 done, 1 refused or stopped (the line says why)

At the end of a run the standard output shows one line per database (its
versions, the backup written, the number of failed statements, free space
above half of the file), the outcome and the log file; on a terminal, a step that takes longer than a
second shows its progress.

Files in the current folder:
  dbupdate.lock  held while the program runs; a second dbupdate started in
                 the same folder waits 3 seconds, then ends with status 1
  backup/&lt;name&gt;-v&lt;old version&gt;-&lt;yyyyMMdd-HHmmss&gt;.db
                 a copy of each database taken before it is changed; the
                 program never deletes one
  LOG-FILE       appended to, never truncated
  profile.db, data.db, qc.db, syslog.db
                 a missing database is created
</translation>
    </message>
</context>
<context>
    <name>DatabaseCheck</name>
    <message>
        <source>current version %1</source>
        <translation>current version %1</translation>
    </message>
    <message>
        <source>no upgrade</source>
        <translation>no upgrade</translation>
    </message>
    <message>
        <source>%1: missing (%2): a run creates it</source>
        <translation>%1: missing (%2): a run creates it</translation>
    </message>
    <message>
        <source>%1: a write to it was interrupted (%2): a run rolls that write back, then upgrades it as needed</source>
        <translation>%1: a write to it was interrupted (%2): a run rolls that write back, then upgrades it as needed</translation>
    </message>
    <message>
        <source>%1: in use by another program (%2): a run stops at it</source>
        <translation>%1: in use by another program (%2): a run stops at it</translation>
    </message>
    <message>
        <source>%1: cannot be read as a database (%2): a run stops at it</source>
        <translation>%1: cannot be read as a database (%2): a run stops at it</translation>
    </message>
    <message>
        <source>%1: version %2 (%3): a run backs it up and upgrades it</source>
        <translation>%1: version %2 (%3): a run backs it up and upgrades it</translation>
    </message>
    <message>
        <source>%1: version %2 (%3): nothing to do</source>
        <translation>%1: version %2 (%3): nothing to do</translation>
    </message>
    <message>
        <source>%1: version %2 (%3): up to date</source>
        <translation>%1: version %2 (%3): up to date</translation>
    </message>
    <message>
        <source>nothing to upgrade</source>
        <translation>nothing to upgrade</translation>
    </message>
    <message>
        <source>an upgrade is pending</source>
        <translation>an upgrade is pending</translation>
    </message>
    <message>
        <source>a database cannot be read</source>
        <translation>a database cannot be read</translation>
    </message>
    <message>
        <source>Outcome: %1 in %2 (exit status %3)</source>
        <translation>Outcome: %1 in %2 (exit status %3)</translation>
    </message>
    <message>
        <source>%1: version %2 (%3): newer than this program; a run refuses it and changes no database</source>
        <translation>%1: version %2 (%3): newer than this program; a run refuses it and changes no database</translation>
    </message>
    <message>
        <source>a database is newer than this program (install the release that wrote it)</source>
        <translation>a database is newer than this program (install the release that wrote it)</translation>
    </message>
    <message>
        <source>%1: not opened: %2: a run refuses it and changes no database</source>
        <translation>%1: not opened: %2: a run refuses it and changes no database</translation>
    </message>
    <message>
        <source>%1: version %2 (%3): damaged: %4: a run stops at it</source>
        <translation>%1: version %2 (%3): damaged: %4: a run stops at it</translation>
    </message>
    <message>
        <source>%1: version %2 (%3): its quick_check cannot run (%4): a run stops at it</source>
        <translation>%1: version %2 (%3): its quick_check cannot run (%4): a run stops at it</translation>
    </message>
    <message>
        <source>a database is damaged</source>
        <translation>a database is damaged</translation>
    </message>
    <message>
        <source>; it needs up to %1 of free disk space</source>
        <translation>; it needs up to %1 of free disk space</translation>
    </message>
    <message>
        <source>%1: a run refuses to start</source>
        <translation>%1: a run refuses to start</translation>
    </message>
    <message>
        <source>not enough disk space for the upgrade</source>
        <translation>not enough disk space for the upgrade</translation>
    </message>
</context>
<context>
    <name>DatabaseCompact</name>
    <message>
        <source>%1: in use by another program (%2)</source>
        <translation>%1: in use by another program (%2)</translation>
    </message>
    <message>
        <source>%1: cannot be written (%2)</source>
        <translation>%1: cannot be written (%2)</translation>
    </message>
    <message>
        <source>%1: cannot be read as a database (%2)</source>
        <translation>%1: cannot be read as a database (%2)</translation>
    </message>
    <message>
        <source>%1: cannot be written (the file is read-only)</source>
        <translation>%1: cannot be written (the file is read-only)</translation>
    </message>
    <message>
        <source>Outcome: %1 (exit status %2)</source>
        <translation>Outcome: %1 (exit status %2)</translation>
    </message>
    <message>
        <source>nothing compacted: %1</source>
        <translation>nothing compacted: %1</translation>
    </message>
    <message>
        <source>nothing compacted</source>
        <translation>nothing compacted</translation>
    </message>
    <message>
        <source>%1: missing, nothing to compact</source>
        <translation>%1: missing, nothing to compact</translation>
    </message>
    <message>
        <source>%1: %2, %3% free space, left as it is</source>
        <translation>%1: %2, %3% free space, left as it is</translation>
    </message>
    <message>
        <source>: not compacted, it is as it was</source>
        <translation>: not compacted, it is as it was</translation>
    </message>
    <message>
        <source>compaction stopped at %1</source>
        <translation>compaction stopped at %1</translation>
    </message>
    <message>
        <source>%1: %2 -&gt; %3, compacted</source>
        <translation>%1: %2 -&gt; %3, compacted</translation>
    </message>
    <message>
        <source>every database is compact</source>
        <translation>every database is compact</translation>
    </message>
</context>
<context>
    <name>DatabaseFiles</name>
    <message>
        <source>%1 is %2, not a regular file</source>
        <translation>%1 is %2, not a regular file</translation>
    </message>
</context>
<context>
    <name>DatabaseRestore</name>
    <message>
        <source>%1 cannot be read: %2</source>
        <translation>%1 cannot be read: %2</translation>
    </message>
    <message>
        <source>%1 cannot be created: %2</source>
        <translation>%1 cannot be created: %2</translation>
    </message>
    <message>
        <source>the copy %1 cannot be written: %2</source>
        <translation>the copy %1 cannot be written: %2</translation>
    </message>
    <message>
        <source>Outcome: nothing restored: %1 (exit status 1)</source>
        <translation>Outcome: nothing restored: %1 (exit status 1)</translation>
    </message>
    <message>
        <source>%1 is no backup of profile.db, data.db, qc.db or syslog.db (a backup is named &lt;database&gt;-v&lt;version&gt;-&lt;yyyyMMdd-HHmmss&gt;.db)</source>
        <translation>%1 is no backup of profile.db, data.db, qc.db or syslog.db (a backup is named &lt;database&gt;-v&lt;version&gt;-&lt;yyyyMMdd-HHmmss&gt;.db)</translation>
    </message>
    <message>
        <source>%1 does not exist</source>
        <translation>%1 does not exist</translation>
    </message>
    <message>
        <source>%1 does not check out: %2</source>
        <translation>%1 does not check out: %2</translation>
    </message>
    <message>
        <source>%1 is in use by another program (%2)</source>
        <translation>%1 is in use by another program (%2)</translation>
    </message>
    <message>
        <source>%1 cannot be written (%2)</source>
        <translation>%1 cannot be written (%2)</translation>
    </message>
    <message>
        <source>%1 cannot be kept as a backup (%2)</source>
        <translation>%1 cannot be kept as a backup (%2)</translation>
    </message>
    <message>
        <source>the journal %1 cannot be removed: %2</source>
        <translation>the journal %1 cannot be removed: %2</translation>
    </message>
    <message>
        <source>%1: its journal kept as %2</source>
        <translation>%1: its journal kept as %2</translation>
    </message>
    <message>
        <source>%1 cannot be renamed to %2: %3</source>
        <translation>%1 cannot be renamed to %2: %3</translation>
    </message>
    <message>
        <source>%1: missing, nothing to keep</source>
        <translation>%1: missing, nothing to keep</translation>
    </message>
    <message>
        <source>%1: version %2 kept as %3</source>
        <translation>%1: version %2 kept as %3</translation>
    </message>
    <message>
        <source>%1: kept as %2 (it is no readable database: %3)</source>
        <translation>%1: kept as %2 (it is no readable database: %3)</translation>
    </message>
    <message>
        <source>%1: replaced by %2 (version %3)</source>
        <translation>%1: replaced by %2 (version %3)</translation>
    </message>
    <message>
        <source>Outcome: %1 was restored, but the folder cannot be synced: %2 (exit status 1)</source>
        <translation>Outcome: %1 was restored, but the folder cannot be synced: %2 (exit status 1)</translation>
    </message>
    <message>
        <source>Outcome: %1 restored to version %2 in %3 (exit status 0)</source>
        <translation>Outcome: %1 restored to version %2 in %3 (exit status 0)</translation>
    </message>
    <message>
        <source>The next plain run of dbupdate upgrades %1 to version %2 again.</source>
        <translation>The next plain run of dbupdate upgrades %1 to version %2 again.</translation>
    </message>
    <message>
        <source>%1 is %2, not a backup file</source>
        <translation>%1 is %2, not a backup file</translation>
    </message>
    <message>
        <source>%1 is %2, not a database file</source>
        <translation>%1 is %2, not a database file</translation>
    </message>
</context>
<context>
    <name>DatabaseVerify</name>
    <message>
        <source>version %1 (this program&apos;s version %2)</source>
        <translation>version %1 (this program&apos;s version %2)</translation>
    </message>
    <message>
        <source>version %1 (no version of its own)</source>
        <translation>version %1 (no version of its own)</translation>
    </message>
    <message>
        <source>%1: missing (a run creates it)</source>
        <translation>%1: missing (a run creates it)</translation>
    </message>
    <message>
        <source>%1: a write to it was interrupted, its journal is still beside it (a run rolls that write back)</source>
        <translation>%1: a write to it was interrupted, its journal is still beside it (a run rolls that write back)</translation>
    </message>
    <message>
        <source>%1: in use by another program (%2)</source>
        <translation>%1: in use by another program (%2)</translation>
    </message>
    <message>
        <source>%1: cannot be read as a database (%2)</source>
        <translation>%1: cannot be read as a database (%2)</translation>
    </message>
    <message>
        <source>%1: its integrity check cannot run (%2)</source>
        <translation>%1: its integrity check cannot run (%2)</translation>
    </message>
    <message>
        <source>%1: its foreign key check cannot run (%2)</source>
        <translation>%1: its foreign key check cannot run (%2)</translation>
    </message>
    <message>
        <source>integrity ok</source>
        <translation>integrity ok</translation>
    </message>
    <message>
        <source>integrity check: %1 problems (first: %2)</source>
        <translation>integrity check: %1 problems (first: %2)</translation>
    </message>
    <message>
        <source>foreign keys ok</source>
        <translation>foreign keys ok</translation>
    </message>
    <message>
        <source>foreign key check: %1 rows refer to missing rows (first: table, row, parent table, key: %2)</source>
        <translation>foreign key check: %1 rows refer to missing rows (first: table, row, parent table, key: %2)</translation>
    </message>
    <message>
        <source>damaged</source>
        <translation>damaged</translation>
    </message>
    <message>
        <source>newer than this program</source>
        <translation>newer than this program</translation>
    </message>
    <message>
        <source>not upgraded (a run upgrades it)</source>
        <translation>not upgraded (a run upgrades it)</translation>
    </message>
    <message>
        <source>sound</source>
        <translation>sound</translation>
    </message>
    <message>
        <source>%1: %2, %3: %4</source>
        <translation>%1: %2, %3: %4</translation>
    </message>
    <message>
        <source>every database is sound in %1</source>
        <translation>every database is sound in %1</translation>
    </message>
    <message>
        <source>Outcome: %1 (exit status %2)</source>
        <translation>Outcome: %1 (exit status %2)</translation>
    </message>
    <message>
        <source>not every database is sound and current in %1: %2</source>
        <translation>not every database is sound and current in %1: %2</translation>
    </message>
    <message>
        <source>%1: not opened: %2</source>
        <translation>%1: not opened: %2</translation>
    </message>
    <message>
        <source>foreign key check cannot run (%1)</source>
        <translation>foreign key check cannot run (%1)</translation>
    </message>
</context>
<context>
    <name>FileKind</name>
    <message>
        <source>nothing</source>
        <translation>nothing</translation>
    </message>
    <message>
        <source>a regular file</source>
        <translation>a regular file</translation>
    </message>
    <message>
        <source>a directory</source>
        <translation>a directory</translation>
    </message>
    <message>
        <source>a FIFO (named pipe)</source>
        <translation>a FIFO (named pipe)</translation>
    </message>
    <message>
        <source>a character device</source>
        <translation>a character device</translation>
    </message>
    <message>
        <source>a block device</source>
        <translation>a block device</translation>
    </message>
    <message>
        <source>a socket</source>
        <translation>a socket</translation>
    </message>
    <message>
        <source>a special file</source>
        <translation>a special file</translation>
    </message>
    <message>
        <source>a symbolic link to %1</source>
        <translation>a symbolic link to %1</translation>
    </message>
</context>
<context>
    <name>LogFile</name>
    <message>
        <source>it is %1, not a regular file</source>
        <translation>it is %1, not a regular file</translation>
    </message>
    <message>
        <source>it is no regular file</source>
        <translation>it is no regular file</translation>
    </message>
    <message>
        <source>dbupdate: the log file %1 cannot be written (%2); the messages from here on go to the standard error stream</source>
        <translation>dbupdate: the log file %1 cannot be written (%2); the messages from here on go to the standard error stream</translation>
    </message>
    <message>
        <source>dbupdate: the log file %1 cannot be used (%2); the messages go to the standard error stream</source>
        <translation>dbupdate: the log file %1 cannot be used (%2); the messages go to the standard error stream</translation>
    </message>
    <message>
        <source>%1, incomplete: it cannot be written (%2); the later messages went to the standard error stream</source>
        <translation>%1, incomplete: it cannot be written (%2); the later messages went to the standard error stream</translation>
    </message>
    <message>
        <source>none, %1 cannot be used (%2); the messages went to the standard error stream</source>
        <translation>none, %1 cannot be used (%2); the messages went to the standard error stream</translation>
    </message>
</context>
<context>
    <name>RunSummary</name>
    <message>
        <source>missing, not created</source>
        <translation>missing, not created</translation>
    </message>
    <message>
        <source>version %1, not upgraded</source>
        <translation>version %1, not upgraded</translation>
    </message>
    <message>
        <source>not upgraded</source>
        <translation>not upgraded</translation>
    </message>
    <message>
        <source>version %1, not upgraded (its upgrade was undone)</source>
        <translation>version %1, not upgraded (its upgrade was undone)</translation>
    </message>
    <message>
        <source>missing, not created (its creation was undone)</source>
        <translation>missing, not created (its creation was undone)</translation>
    </message>
    <message>
        <source>missing, created at version %1</source>
        <translation>missing, created at version %1</translation>
    </message>
    <message>
        <source>missing, created empty</source>
        <translation>missing, created empty</translation>
    </message>
    <message>
        <source>version %1 -&gt; %2</source>
        <translation>version %1 -&gt; %2</translation>
    </message>
    <message>
        <source> (below version %1)</source>
        <translation> (below version %1)</translation>
    </message>
    <message>
        <source>version %1, nothing to upgrade</source>
        <translation>version %1, nothing to upgrade</translation>
    </message>
    <message>
        <source>version %1, up to date</source>
        <translation>version %1, up to date</translation>
    </message>
    <message>
        <source>version %1, not upgraded to version %2</source>
        <translation>version %1, not upgraded to version %2</translation>
    </message>
    <message>
        <source>, backup %1</source>
        <translation>, backup %1</translation>
    </message>
    <message>
        <source>, failed statements: %1</source>
        <translation>, failed statements: %1</translation>
    </message>
    <message>
        <source>dbupdate finished, every database is at its current version</source>
        <translation>dbupdate finished, every database is at its current version</translation>
    </message>
    <message>
        <source>Outcome: %1 (exit status %2)</source>
        <translation>Outcome: %1 (exit status %2)</translation>
    </message>
    <message>
        <source>Log: none, the messages went to the standard error stream</source>
        <translation>Log: none, the messages went to the standard error stream</translation>
    </message>
    <message>
        <source>Log: %1</source>
        <translation>Log: %1</translation>
    </message>
    <message>
        <source>version %1, newer than this program&apos;s version %2, not upgraded</source>
        <translation>version %1, newer than this program&apos;s version %2, not upgraded</translation>
    </message>
    <message>
        <source>, %1% of the file is free space (dbupdate --compact gives it back)</source>
        <translation>, %1% of the file is free space (dbupdate --compact gives it back)</translation>
    </message>
</context>
<context>
    <name>StepProgress</name>
    <message>
        <source>%1: %2, %3 s</source>
        <translation>%1: %2, %3 s</translation>
    </message>
</context>
<context>
    <name>UpdateProfile</name>
    <message>
        <source>梯度1</source>
        <translation>Gradient 1</translation>
    </message>
    <message>
        <source>梯度2</source>
        <translation>Gradient 2</translation>
    </message>
    <message>
        <source>梯度3</source>
        <translation>Gradient 3</translation>
    </message>
    <message>
        <source>梯度4</source>
        <translation>Gradient 4</translation>
    </message>
    <message>
        <source>样本类型</source>
        <translation>Sample type</translation>
    </message>
    <message>
        <source>初始量[ul]</source>
        <translation>Initial volume [ul]</translation>
    </message>
    <message>
        <source>报警限[ul]</source>
        <translation>Alarm limit [ul]</translation>
    </message>
    <message>
        <source>中断限[ul]</source>
        <translation>Interruption limit [ul]</translation>
    </message>
    <message>
        <source>住院号</source>
        <translation>Inpatient No.</translation>
    </message>
</context>
<context>
    <name>UpdateRunner</name>
    <message>
        <source>another dbupdate (process %1 on %2) is working in this folder</source>
        <translation>another dbupdate (process %1 on %2) is working in this folder</translation>
    </message>
    <message>
        <source>another dbupdate is working in this folder</source>
        <translation>another dbupdate is working in this folder</translation>
    </message>
    <message>
        <source>%1: version %2 backed up to %3</source>
        <translation>%1: version %2 backed up to %3</translation>
    </message>
    <message>
        <source>%1: missing, will be created at version %2</source>
        <translation>%1: missing, will be created at version %2</translation>
    </message>
    <message>
        <source>%1: missing, will be created empty</source>
        <translation>%1: missing, will be created empty</translation>
    </message>
    <message>
        <source>%1: cannot be read as a database: %2</source>
        <translation>%1: cannot be read as a database: %2</translation>
    </message>
    <message>
        <source>%1: version %2, nothing to upgrade</source>
        <translation>%1: version %2, nothing to upgrade</translation>
    </message>
    <message>
        <source>%1: version %2, will be upgraded to version %3</source>
        <translation>%1: version %2, will be upgraded to version %3</translation>
    </message>
    <message>
        <source>%1: version %2, up to date</source>
        <translation>%1: version %2, up to date</translation>
    </message>
    <message>
        <source>dbupdate stopped: %1</source>
        <translation>dbupdate stopped: %1</translation>
    </message>
    <message>
        <source>; not upgraded: %1</source>
        <translation>; not upgraded: %1</translation>
    </message>
    <message>
        <source>%1 version %2</source>
        <translation>%1 version %2</translation>
    </message>
    <message>
        <source>%1 version %2 -&gt; %3</source>
        <translation>%1 version %2 -&gt; %3</translation>
    </message>
    <message>
        <source>%1 is at version %2 instead of %3</source>
        <translation>%1 is at version %2 instead of %3</translation>
    </message>
    <message>
        <source>dbupdate finished, but %1; see the statements that failed above</source>
        <translation>dbupdate finished, but %1; see the statements that failed above</translation>
    </message>
    <message>
        <source>dbupdate finished: %1</source>
        <translation>dbupdate finished: %1</translation>
    </message>
    <message>
        <source>dbupdate started in %1</source>
        <translation>dbupdate started in %1</translation>
    </message>
    <message>
        <source>%1 cannot be backed up (%2)</source>
        <translation>%1 cannot be backed up (%2)</translation>
    </message>
    <message>
        <source>the upgrade of %1 failed</source>
        <translation>the upgrade of %1 failed</translation>
    </message>
    <message>
        <source>%1 cannot be read as a database (%2)</source>
        <translation>%1 cannot be read as a database (%2)</translation>
    </message>
    <message>
        <source>%1 is in use by another program (%2)</source>
        <translation>%1 is in use by another program (%2)</translation>
    </message>
    <message>
        <source>%1 cannot be written (%2)</source>
        <translation>%1 cannot be written (%2)</translation>
    </message>
    <message>
        <source>%1 cannot be opened for the upgrade (%2)</source>
        <translation>%1 cannot be opened for the upgrade (%2)</translation>
    </message>
    <message>
        <source>the upgrade of %1 was undone, nothing of it was kept (%2)</source>
        <translation>the upgrade of %1 was undone, nothing of it was kept (%2)</translation>
    </message>
    <message>
        <source>the copy cannot be opened: %1</source>
        <translation>the copy cannot be opened: %1</translation>
    </message>
    <message>
        <source>the copy cannot be checked: %1</source>
        <translation>the copy cannot be checked: %1</translation>
    </message>
    <message>
        <source>the copy is damaged: %1</source>
        <translation>the copy is damaged: %1</translation>
    </message>
    <message>
        <source>the copy records version %1 instead of %2</source>
        <translation>the copy records version %1 instead of %2</translation>
    </message>
    <message>
        <source>SQLite gives no access to the database file</source>
        <translation>SQLite gives no access to the database file</translation>
    </message>
    <message>
        <source>the size of the database cannot be read: %1</source>
        <translation>the size of the database cannot be read: %1</translation>
    </message>
    <message>
        <source>the copy cannot be written: %1</source>
        <translation>the copy cannot be written: %1</translation>
    </message>
    <message>
        <source>the database cannot be read: %1</source>
        <translation>the database cannot be read: %1</translation>
    </message>
    <message>
        <source>%1 cannot be read: %2</source>
        <translation>%1 cannot be read: %2</translation>
    </message>
    <message>
        <source>the folder %1 cannot be created: %2</source>
        <translation>the folder %1 cannot be created: %2</translation>
    </message>
    <message>
        <source>%1 cannot be created: %2</source>
        <translation>%1 cannot be created: %2</translation>
    </message>
    <message>
        <source>%1 cannot be renamed to %2: %3</source>
        <translation>%1 cannot be renamed to %2: %3</translation>
    </message>
    <message>
        <source>the folder of %1 cannot be synced: %2</source>
        <translation>the folder of %1 cannot be synced: %2</translation>
    </message>
    <message>
        <source>the previous run was interrupted: process %1 left its lock behind; this run takes it over and completes the upgrade</source>
        <translation>the previous run was interrupted: process %1 left its lock behind; this run takes it over and completes the upgrade</translation>
    </message>
    <message>
        <source>the previous run was interrupted: it left its lock behind; this run takes it over and completes the upgrade</source>
        <translation>the previous run was interrupted: it left its lock behind; this run takes it over and completes the upgrade</translation>
    </message>
    <message>
        <source>the previous run was interrupted while writing a backup: %1 removed</source>
        <translation>the previous run was interrupted while writing a backup: %1 removed</translation>
    </message>
    <message>
        <source>%1: a write to it was interrupted and SQLite rolled it back; its upgrade from version %2 runs again</source>
        <translation>%1: a write to it was interrupted and SQLite rolled it back; its upgrade from version %2 runs again</translation>
    </message>
    <message>
        <source>%1: a write to it was interrupted and SQLite rolled it back; it is at version %2 and gets the statements of every run again</source>
        <translation>%1: a write to it was interrupted and SQLite rolled it back; it is at version %2 and gets the statements of every run again</translation>
    </message>
    <message>
        <source>%1: in use by another program (%2)</source>
        <translation>%1: in use by another program (%2)</translation>
    </message>
    <message>
        <source>writing its backup</source>
        <translation>writing its backup</translation>
    </message>
    <message>
        <source>upgrading</source>
        <translation>upgrading</translation>
    </message>
    <message>
        <source>its latest changes are still in its write-ahead log %1-wal, which another program holds open</source>
        <translation>its latest changes are still in its write-ahead log %1-wal, which another program holds open</translation>
    </message>
    <message>
        <source>%1 is at version %2, newer than version %3 that this program knows</source>
        <translation>%1 is at version %2, newer than version %3 that this program knows</translation>
    </message>
    <message>
        <source>%1; no database was changed (install the release that wrote it)</source>
        <translation>%1; no database was changed (install the release that wrote it)</translation>
    </message>
    <message>
        <source>dbupdate did not start: %1; no database was opened</source>
        <translation>dbupdate did not start: %1; no database was opened</translation>
    </message>
    <message>
        <source>%1 (lock file %2)</source>
        <translation>%1 (lock file %2)</translation>
    </message>
    <message>
        <source>the file ended early</source>
        <translation>the file ended early</translation>
    </message>
    <message>
        <source>%1 cannot be linked as %2: %3</source>
        <translation>%1 cannot be linked as %2: %3</translation>
    </message>
    <message>
        <source>a restore was interrupted before it replaced the database: %1 removed</source>
        <translation>a restore was interrupted before it replaced the database: %1 removed</translation>
    </message>
    <message>
        <source>%1: version %2, newer than version %3 that this program knows</source>
        <translation>%1: version %2, newer than version %3 that this program knows</translation>
    </message>
    <message>
        <source>%1; no database was changed</source>
        <translation>%1; no database was changed</translation>
    </message>
    <message>
        <source>checking it</source>
        <translation>checking it</translation>
    </message>
    <message>
        <source>%1 is damaged: %2; nothing of it was changed (dbupdate --list-backups lists its backups)</source>
        <translation>%1 is damaged: %2; nothing of it was changed (dbupdate --list-backups lists its backups)</translation>
    </message>
    <message>
        <source>%1 cannot be checked (%2); nothing of it was changed</source>
        <translation>%1 cannot be checked (%2); nothing of it was changed</translation>
    </message>
    <message>
        <source>the lock file is %1, which no dbupdate makes (remove it)</source>
        <translation>the lock file is %1, which no dbupdate makes (remove it)</translation>
    </message>
    <message>
        <source>unknown reason</source>
        <translation>unknown reason</translation>
    </message>
    <message>
        <source>the lock file cannot be created (the folder cannot be written: %1)</source>
        <translation>the lock file cannot be created (the folder cannot be written: %1)</translation>
    </message>
    <message>
        <source>the lock file cannot be created: %1</source>
        <translation>the lock file cannot be created: %1</translation>
    </message>
    <message>
        <source>%1: not opened: %2</source>
        <translation>%1: not opened: %2</translation>
    </message>
    <message>
        <source>not enough disk space for %1: it needs %2 free in %3, %4 are free</source>
        <translation>not enough disk space for %1: it needs %2 free in %3, %4 are free</translation>
    </message>
    <message>
        <source>%1 MB</source>
        <translation>%1 MB</translation>
    </message>
</context>
<context>
    <name>dbupdate</name>
    <message>
        <source>translation %1 not found</source>
        <translation>translation %1 not found</translation>
    </message>
    <message>
        <source>translation %1 not found in %2</source>
        <translation>translation %1 not found in %2</translation>
    </message>
    <message>
        <source>%1; its texts stay untranslated</source>
        <translation>%1; its texts stay untranslated</translation>
    </message>
    <message>
        <source>translation %1: %2 is no translation file</source>
        <translation>translation %1: %2 is no translation file</translation>
    </message>
    <message>
        <source>translation %1: %2 is %3, not a translation file</source>
        <translation>translation %1: %2 is %3, not a translation file</translation>
    </message>
</context>
</TS>
