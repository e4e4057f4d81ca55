# bash completion for qzstat                                 -*- shell-script -*-
#
# Completes qzstat's options (the words of its option table, which a unit
# test compares with this list), directories after --textfile, and group
# numbers after --group.

_qzstat_options="--json -j --prometheus -p --textfile -t --check -c --watch -w --wait
--interval -i --timeout --array -a --verbose -v --color --group -g --smart -s
--help -h --version -V"

_qzstat() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD-1]}
    COMPREPLY=()
    case $prev in
        --textfile|-t)
            mapfile -t COMPREPLY < <(compgen -d -- "$cur")
            return
            ;;
        --color)
            mapfile -t COMPREPLY < <(compgen -W "auto never always" -- "$cur")
            return
            ;;
        --group|-g)
            local groups
            groups=$(qzstat 2>/dev/null | sed -n 's/^ *"group_id": \([0-9]*\),$/\1/p')
            mapfile -t COMPREPLY < <(compgen -W "$groups" -- "$cur")
            return
            ;;
    esac
    mapfile -t COMPREPLY < <(compgen -W "$_qzstat_options" -- "$cur")
}
complete -F _qzstat qzstat
