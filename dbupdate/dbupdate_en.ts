<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>CommandLine</name>
    <message>
        <source>dbupdate (LabCore) %1
</source>
        <translation>dbupdate (LabCore) %1
</translation>
    </message>
    <message>
        <source>dbupdate: &quot;%1&quot; is not an option; it names the log file (options: --help, --version, --check)
</source>
        <translation>dbupdate: &quot;%1&quot; is not an option; it names the log file (options: --help, --version, --check)
</translation>
    </message>
    <message>
        <source>Usage: dbupdate [LOG-FILE [TRANSLATION...]]
       dbupdate --check [TRANSLATION...]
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
                creates or changes nothing (no log, lock or backup)
Any other first argument, even one that starts with &quot;--&quot;, names the log file.

Exit status:
  0  every database was upgraded or was already up to date
  1  an upgrade failed or could not start (see the log); the databases
     after it were not touched
With --check:
  0  nothing to upgrade
  1  a database cannot be read (or is in use by another program)
  2  an upgrade is pending (a run would upgrade or create a database)

At the end of a run the standard output shows one line per database (its
versions, the backup written, the number of failed statements), the
outcome and the log file; on a terminal, a step that takes longer than a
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
       dbupdate --check [TRANSLATION...]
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
                creates or changes nothing (no log, lock or backup)
Any other first argument, even one that starts with &quot;--&quot;, names the log file.

Exit status:
  0  every database was upgraded or was already up to date
  1  an upgrade failed or could not start (see the log); the databases
     after it were not touched
With --check:
  0  nothing to upgrade
  1  a database cannot be read (or is in use by another program)
  2  an upgrade is pending (a run would upgrade or create a database)

At the end of a run the standard output shows one line per database (its
versions, the backup written, the number of failed statements), the
outcome and the log file; on a terminal, a step that takes longer than a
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
        <source>the lock file cannot be created</source>
        <translation>the lock file cannot be created</translation>
    </message>
    <message>
        <source>dbupdate did not start: %1 (lock file %2); no database was opened</source>
        <translation>dbupdate did not start: %1 (lock file %2); no database was opened</translation>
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
        <source>the lock file cannot be created (the folder cannot be written)</source>
        <translation>the lock file cannot be created (the folder cannot be written)</translation>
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
</context>
</TS>
